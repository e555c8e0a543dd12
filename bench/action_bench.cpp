// Times every action of the program on the account databases installed in
// /etc, driving the real windows through their buttons and lists, the real
// store and the real account script:
//
//   action_bench N [RUNS [BUDGET_S]] [--no-trace]
//   action_bench --list          the names of the actions, one a line
//
// Runs only inside the sandbox, with the databases bench/actions.sh installs
// (generate_accounts N, plus root, the default group "users" and "crowd", a
// group of min(N, 10000) members).  Prints one line per action:
//
//   action=NAME N=USERS runs=R wall_ms=.. program_ms=.. script_ms=.. floor_ms=..
//     rss_mb=.. hwm_mb=.. growth_mb=.. kept_mb=.. cmds=TOOL:COUNT:MS,...
//
// wall_ms is the wall-clock time from the click (or call) to the moment the
// display has drawn what followed, the median of up to RUNS runs (default 5;
// fewer when the runs so far took more than BUDGET_S seconds, default 20).
// script_ms is the time spent inside write_profile (the account script's
// runs), program_ms the rest.  floor_ms is the summed wall time of the
// shadow-utils commands the script ran, listed in cmds.  rss_mb is the
// resident size after the action's last run; hwm_mb the peak during a run,
// growth_mb the peak less the resident size before it, kept_mb what a run
// left resident, each the largest of the runs (the first run allocates what
// stays).  The times come from the run whose wall time is the median.
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bare_list.h"
#include "bench/display_timing.h"
#include "conf/conf.h"
#include "model/registry.h"
#include "store/account_script.h"
#include "store/loading.h"
#include "ui/main_window/main_window.h"
#include "ui/support/editor_state.h"
#include "ui/support/widget_lookup.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double ms_since(bench_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(bench_clock::now() - start).count();
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "action_bench: %s\n", why.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------
// Resident size

struct memory {
    double rss_mb = 0;
    double hwm_mb = 0;
};

memory read_memory()
{
    memory m;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) m.rss_mb = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) m.hwm_mb = std::atof(line.c_str() + 6) / 1024.0;
    }
    return m;
}

// From here on VmHWM is the peak since now (Linux clear_refs, value 5).
void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// ---------------------------------------------------------------------------
// The account script's share

struct tool_time {
    int count = 0;
    double ms = 0;
};

struct script_time {
    double script_ms = 0;  // inside write_profile
    double floor_ms = 0;   // shadow-utils commands the script ran
    std::map<std::string, tool_time> tools;
};

script_time current_script;
bool tracing = true;        // one traced run per action gives the floor
bool script_traced = false; // the wrapper is in place

const char *const trace_dir = "/run/ua-bench";
const char *const trace_log = "/run/ua-bench/trace.log";

// The commands of shadow-utils (Debian's "passwd" package): what the
// script's work costs at the least.
bool is_shadow_tool(const std::string &name)
{
    static const std::set<std::string> tools = {
        "useradd", "usermod", "userdel",  "groupadd", "groupmod",  "groupdel", "gpasswd", "groupmems",
        "chpasswd", "chgpasswd", "chage", "newusers", "pwck",     "grpck",     "chfn",     "chsh",
        "passwd",   "pwconv",   "grpconv", "pwunconv", "grpunconv", "expiry",  "vipw",     "vigr"};
    return tools.count(name) != 0;
}

// The script sets its own PATH, so its commands cannot be replaced by
// wrappers found on PATH.  Instead, for one run of each action, the script
// runs under "strace -f --seccomp-bpf -e trace=execve -ttt": the kernel
// stops the script's processes only at execve (and at fork and exit, which
// strace -f follows), and the log gives each process's successful execve
// with the program's full path and its exit, both time-stamped.  A
// shadow-utils command's wall time is its exit less its execve; the tracer
// adds little to that, as a command stops only at its own start and end.
// The script as a whole forks a lot and runs up to twice as long traced,
// so the traced run only gives the floor: the timed runs are not traced.
void add_traced_commands(script_time &into)
{
    std::ifstream log(trace_log);
    struct started {
        std::string path;
        double at = 0;
    };
    std::unordered_map<long, started> running, pending;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream words(line);
        long pid = 0;
        double at = 0;
        if (!(words >> pid >> at)) continue;
        const auto exec = line.find("execve(\"");
        if (exec != std::string::npos) {
            const auto from = exec + 8;
            const auto to = line.find('"', from);
            started s{line.substr(from, to == std::string::npos ? std::string::npos : to - from), at};
            if (line.find("<unfinished ...>") != std::string::npos)
                pending[pid] = s;
            else if (line.find(") = 0") != std::string::npos)
                running[pid] = s;
            continue;
        }
        if (line.find("<... execve resumed>") != std::string::npos) {
            if (line.find(") = 0") != std::string::npos && pending.count(pid)) running[pid] = pending[pid];
            pending.erase(pid);
            continue;
        }
        if (line.find("+++ exited with") != std::string::npos || line.find("+++ killed by") != std::string::npos) {
            const auto it = running.find(pid);
            if (it == running.end()) continue;
            const std::string &path = it->second.path;
            const std::string tool = path.substr(path.rfind('/') + 1);
            if (is_shadow_tool(tool)) {
                const double ms = (at - it->second.at) * 1000.0;
                into.floor_ms += ms;
                into.tools[tool].count += 1;
                into.tools[tool].ms += ms;
            }
            running.erase(it);
        }
    }
}

std::string read_file(const std::string &path);
void replace_file(const char *path, const std::string &text);

// Times each write_profile of the store: the hook takes itself out, lets
// write_profile run the script as usual, and puts itself back.
int timing_hook(const char *command_line, const conf_pair *table, int flag, const char **reason, void *)
{
    conf_set_write_hook(nullptr, nullptr);
    if (script_traced) unlink(trace_log);
    const auto start = bench_clock::now();
    // write_profile only reads the table.
    const int status = write_profile(const_cast<conf_pair *>(table), command_line, flag);
    current_script.script_ms += ms_since(start);
    static std::string why;
    why = conf_last_failure_reason();
    *reason = why.c_str();
    if (script_traced) {
        add_traced_commands(current_script);
        // ACTION_KEEP_TRACES=DIR keeps every traced run's log there, to see
        // where the script's own time goes.
        static int kept = 0;
        if (const char *keep = std::getenv("ACTION_KEEP_TRACES"))
            replace_file((std::string(keep) + "/trace." + std::to_string(++kept)).c_str(), read_file(trace_log));
    }
    conf_set_write_hook(timing_hook, nullptr);
    return status;
}

std::string find_on_path(const char *program)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

const std::string real_script = std::string(account_script_path) + ".bench-real";

// Replaces the file at path by one holding text, in one rename.
void replace_file(const char *path, const std::string &text)
{
    const std::string fresh = std::string(path) + ".bench-new";
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(fresh.c_str(), 0755) != 0 || rename(fresh.c_str(), path) != 0)
        fail(std::string("cannot replace ") + path);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) fail("cannot read " + path);
    return text.str();
}

std::string script_text, wrapper_text;

// Keeps a copy of the account script beside it, for the wrapper that runs
// it under strace.  Only ever inside the sandbox's /etc.
void prepare_traced_script()
{
    const std::string strace = find_on_path("strace");
    if (strace.empty()) fail("strace is not installed (--no-trace measures without the commands' floor)");
    script_text = read_file(account_script_path);
    replace_file(real_script.c_str(), script_text);
    mkdir(trace_dir, 0700);
    wrapper_text = "#!/bin/sh\nexec " + strace + " -f --seccomp-bpf -q -ttt -e trace=execve -e signal=none -o " +
                   trace_log + " " + real_script + " \"$@\"\n";
}

// Puts the wrapper or the script itself at the script's path.
void trace_script(bool on)
{
    if (on == script_traced) return;
    replace_file(account_script_path, on ? wrapper_text : script_text);
    script_traced = on;
}

// ---------------------------------------------------------------------------
// Windows

GtkWidget *main_window = nullptr;
std::vector<std::string> shown_messages;

// Every message window is a failure of the run: it is dismissed and its
// text reported.
void observe_windows(const char *title, const char *message, int mode, void *window, void *)
{
    if (mode != 0) return;
    shown_messages.push_back(std::string(title ? title : "") + ": " + (message ? message : ""));
    conf_dismiss_window(window);
}

GtkWidget *named(GtkWidget *window, const char *name)
{
    GtkWidget *w = window ? user_lookup_widget(window, name) : nullptr;
    if (!w) fail(std::string("no widget ") + name);
    return w;
}

// The visible top-level window of this widget name, or null.
GtkWidget *open_window(const char *name)
{
    GtkWidget *found = nullptr;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *t = toplevels; t; t = t->next)
        if (gtk_widget_get_visible(GTK_WIDGET(t->data)) && std::strcmp(gtk_widget_get_name(GTK_WIDGET(t->data)), name) == 0)
            found = GTK_WIDGET(t->data);
    g_list_free(toplevels);
    return found;
}

GtkWidget *editor(const char *name)
{
    GtkWidget *w = open_window(name);
    if (!w) fail(std::string(name) + " is not open");
    return w;
}

void expect_closed(const char *name)
{
    if (open_window(name)) fail(std::string(name) + " stayed open");
}

void click(GtkWidget *window, const char *button)
{
    gtk_button_clicked(GTK_BUTTON(named(window, button)));
}

// The row showing text in column, found through the row list (a row number
// costs GtkCList a walk from the top).
int row_of(GtkCList *clist, int column, const std::string &text)
{
    int row = 0;
    for (GList *r = clist->row_list; r; r = r->next, ++row) {
        GtkCell &cell = static_cast<GtkCListRow *>(r->data)->cell[column];
        if (cell.type == GTK_CELL_TEXT && GTK_CELL_TEXT(cell)->text && text == GTK_CELL_TEXT(cell)->text) return row;
    }
    fail("no row " + text);
}

GtkCList *main_list(const char *name)
{
    return GTK_CLIST(named(main_window, name));
}

// Shows the main window's page of that list, as a click on its tab does.
void show_page(const char *list)
{
    GtkNotebook *notebook = GTK_NOTEBOOK(named(main_window, "user_group_notebook"));
    gtk_notebook_set_current_page(notebook, std::strcmp(list, "user_clist") == 0 ? 1 : 2);
}

void select_only(const char *list, const std::string &name)
{
    show_page(list);
    GtkCList *clist = main_list(list);
    gtk_clist_unselect_all(clist);
    gtk_clist_select_row(clist, row_of(clist, 0, name), 0);
}

// Answers Yes to the next question window (gtk_dialog_run of a message
// dialog), as soon as it is on screen.
gboolean answer_yes(gpointer source)
{
    GList *toplevels = gtk_window_list_toplevels();
    bool answered = false;
    for (GList *t = toplevels; t && !answered; t = t->next) {
        GtkWidget *w = GTK_WIDGET(t->data);
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_mapped(w)) {
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_YES);
            answered = true;
        }
    }
    g_list_free(toplevels);
    if (answered) *static_cast<guint *>(source) = 0;
    return answered ? FALSE : TRUE;
}

// ---------------------------------------------------------------------------
// Measuring and printing

int users_n = 0;
int max_runs = 5;
double budget_s = 20;

struct run_figures {
    double wall_ms = 0;
    script_time script;
    memory before, after;
};

std::string tools_text(const script_time &s)
{
    std::string text;
    for (const auto &[tool, t] : s.tools) {
        char item[96];
        std::snprintf(item, sizeof item, "%s%s:%d:%.1f", text.empty() ? "" : ",", tool.c_str(), t.count, t.ms);
        text += item;
    }
    return text.empty() ? "-" : text;
}

// Rounded to the tenth printed, without a "-0.0".
double tenths(double x)
{
    return std::round(x * 10.0) / 10.0 + 0.0;
}

// Memory over every run of an action, the first included, where what an
// action keeps for good is allocated: the largest peak, growth and what
// stayed, and the resident size after the last run.
struct memory_summary {
    double rss_mb = 0, hwm_mb = 0, growth_mb = -1e9, kept_mb = -1e9;
    void add(const run_figures &f)
    {
        rss_mb = f.after.rss_mb;
        hwm_mb = std::max(hwm_mb, f.after.hwm_mb);
        growth_mb = std::max(growth_mb, f.after.hwm_mb - f.before.rss_mb);
        kept_mb = std::max(kept_mb, f.after.rss_mb - f.before.rss_mb);
    }
};

void print_line(const char *action, int runs, const run_figures &f, const memory_summary &m, bool script_known)
{
    char floor[32] = "-";
    if (script_known && tracing) std::snprintf(floor, sizeof floor, "%.1f", f.script.floor_ms);
    std::printf("action=%s N=%d runs=%d wall_ms=%.1f program_ms=%.1f script_ms=%.1f floor_ms=%s rss_mb=%.1f "
                "hwm_mb=%.1f growth_mb=%.1f kept_mb=%.1f cmds=%s\n",
                action, users_n, runs, f.wall_ms, f.wall_ms - f.script.script_ms, f.script.script_ms, floor,
                m.rss_mb, m.hwm_mb, tenths(m.growth_mb), tenths(m.kept_mb),
                script_known && tracing ? tools_text(f.script).c_str() : "-");
    std::fflush(stdout);
}

const run_figures &median_run(std::vector<run_figures> &runs)
{
    std::sort(runs.begin(), runs.end(), [](const run_figures &a, const run_figures &b) { return a.wall_ms < b.wall_ms; });
    return runs[runs.size() / 2];
}

// --only=NAME,...: the actions to measure; the others are skipped.
std::vector<std::string> only_actions;

bool wanted(const char *action)
{
    return only_actions.empty() ||
           std::find(only_actions.begin(), only_actions.end(), action) != only_actions.end();
}

bool more_runs(std::size_t done, bench_clock::time_point start)
{
    return done == 0 || (static_cast<int>(done) < max_runs && ms_since(start) < budget_s * 1000.0);
}

// prepare and finish are not timed; act is, until the display has drawn
// what it caused.  When tracing, the first run runs the script traced: if
// the script ran, that run gives the floor and is no sample.
void measure(const char *action, const std::function<void()> &prepare, const std::function<void()> &act,
             const std::function<void()> &finish = [] {})
{
    if (!wanted(action)) return;
    std::vector<run_figures> runs;
    memory_summary memory;
    script_time floor;
    bool traced_run = tracing;
    const auto start = bench_clock::now();
    while (more_runs(runs.size(), start)) {
        trace_script(traced_run);
        prepare();
        settle_display();
        current_script = {};
        shown_messages.clear();
        run_figures f;
        reset_peak();
        f.before = read_memory();
        const auto t0 = bench_clock::now();
        act();
        settle_display();
        f.wall_ms = ms_since(t0);
        f.after = read_memory();
        f.script = current_script;
        if (!shown_messages.empty()) fail(std::string(action) + ": " + shown_messages.front());
        finish();
        settle_display();
        memory.add(f);
        if (traced_run) {
            traced_run = false;
            trace_script(false);
            if (f.script.script_ms > 0) {
                floor = f.script;
                continue;
            }
        }
        runs.push_back(f);
    }
    run_figures shown = median_run(runs);
    shown.script.floor_ms = floor.floor_ms;
    shown.script.tools = floor.tools;
    print_line(action, static_cast<int>(runs.size()), shown, memory, true);
}

// ---------------------------------------------------------------------------
// Fresh processes: start-up and the bare list

const char *const self_path = "/proc/self/exe";

void print_child_line(const memory &before, double ms, const memory &after)
{
    std::printf("%.3f %.3f %.3f %.3f\n", ms, before.rss_mb, after.rss_mb, after.hwm_mb);
}

int run_load_users_groups(void *)
{
    load_users_groups();
    return 0;
}

// What user_applet does from its load to a filled main window on screen,
// then every window opened and closed once, each with a line of figures.
int startup_child()
{
    if (!init_bench_display()) return 1;
    reset_peak();
    memory before = read_memory();
    auto t0 = bench_clock::now();
    waitingResult("Load users/groups", "Loading user and group properties, Please Wait ...", 1, 1,
                  run_load_users_groups, nullptr);
    main_window = user_main_dialog = create_user_settings_dialog();
    update_users_display(main_window);
    gtk_window_set_position(GTK_WINDOW(main_window), GTK_WIN_POS_CENTER);
    gtk_widget_show(main_window);
    gtk_grab_add(main_window);
    settle_display();
    print_child_line(before, ms_since(t0), read_memory());

    reset_peak();
    before = read_memory();
    t0 = bench_clock::now();
    const struct {
        const char *list, *row, *button, *window, *cancel;
    } windows[] = {
        {"user_clist", nullptr, "user_add_button", "user_editor_dialog", "user_edit_cancel_button"},
        {"user_clist", "user000000", "user_modify_button", "user_editor_dialog", "user_edit_cancel_button"},
        {"group_clist", nullptr, "group_add_button", "group_edit_dialog", "group_edit_cancel_button"},
        {"group_clist", "everyone", "group_modify_button", "group_edit_dialog", "group_edit_cancel_button"},
    };
    for (const auto &w : windows) {
        if (w.row) select_only(w.list, w.row);
        click(main_window, w.button);
        settle_display();
        click(editor(w.window), w.cancel);
        settle_display();
    }
    print_child_line(before, ms_since(t0), read_memory());
    std::fflush(stdout);
    return 0;
}

// The bare list filled and drawn, then every row selected.
int bare_child()
{
    if (!init_bench_display()) return 1;
    reset_peak();
    memory before = read_memory();
    auto t0 = bench_clock::now();
    GtkCList *clist = nullptr;
    GtkWidget *window = create_bare_user_window(&clist);
    fill_bare_user_list(clist);
    gtk_widget_show_all(window);
    settle_display();
    print_child_line(before, ms_since(t0), read_memory());

    reset_peak();
    before = read_memory();
    t0 = bench_clock::now();
    g_signal_emit_by_name(clist, "select-all");
    settle_display();
    if (static_cast<int>(g_list_length(clist->selection)) != clist->rows) return 1;
    print_child_line(before, ms_since(t0), read_memory());
    std::fflush(stdout);
    return 0;
}

// Runs this program as CHILD in a fresh process and reads its lines of
// figures.
std::vector<run_figures> run_child(const char *child)
{
    int fds[2];
    if (pipe(fds) != 0) fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        execl(self_path, self_path, "--child", child, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(std::string("the ") + child + " process failed");
    std::vector<run_figures> lines;
    std::istringstream in(out);
    run_figures f;
    while (in >> f.wall_ms >> f.before.rss_mb >> f.after.rss_mb >> f.after.hwm_mb) lines.push_back(f);
    return lines;
}

// Each line of the child's output is an action; the runs are whole child
// processes.
void measure_child(const char *child, std::vector<const char *> actions)
{
    if (std::none_of(actions.begin(), actions.end(), wanted)) return;
    std::vector<std::vector<run_figures>> runs(actions.size());
    std::vector<memory_summary> memory(actions.size());
    const auto start = bench_clock::now();
    while (more_runs(runs[0].size(), start)) {
        std::vector<run_figures> lines = run_child(child);
        if (lines.size() != actions.size()) fail(std::string("the ") + child + " process printed too little");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            runs[i].push_back(lines[i]);
            memory[i].add(lines[i]);
        }
    }
    for (std::size_t i = 0; i < actions.size(); ++i)
        print_line(actions[i], static_cast<int>(runs[i].size()), median_run(runs[i]), memory[i], false);
}

// ---------------------------------------------------------------------------
// The actions

const char *const action_names[] = {
    "baseline_bare_list",   "baseline_bare_select_all", "startup",
    "every_window_once",    "user_add_open",            "user_add_cancel",
    "user_modify_open",     "user_modify_cancel",       "group_add_open",
    "group_add_cancel",     "group_modify_open",        "group_modify_cancel",
    "user_unchanged_ok",    "group_unchanged_ok",       "users_select_all",
    "groups_select_all",    "main_refill",              "user_add_private_group",
    "user_groups_toggle_8", "user_groups_ok",           "group_rename",
    "users_delete_100",
};

// The user whose groups change and whose editor is timed, and the groups
// it moves between: its shared groups, then four it is not in.
const char *const edited_user = "user000007";
std::vector<std::string> groups_a, groups_b;
bool edited_user_in_a = true;
std::string crowd_name = "crowd";
int added_users = 0;
int deleted_users = 0;

void pick_edited_groups()
{
    const user_type *user = get_user(edited_user);
    if (!user) fail(std::string("no user ") + edited_user);
    // Its shared groups of the generator; not crowd, which is renamed.
    for (const member_name name : user->groups)
        if (name == "everyone" || name.substr(0, 4) == "team") groups_a.emplace_back(name);
    for (const group_type *g : groups_list) {
        if (groups_b.size() + groups_a.size() >= 8) break;
        if (g->name && g->name->rfind("team", 0) == 0 && !user->groups.contains(*g->name)) groups_b.push_back(*g->name);
    }
    if (groups_a.size() != 4 || groups_b.size() != 4) {
        std::string names;
        for (const std::string &g : groups_a) names += " " + g;
        fail(std::string("the edited user is not in 4 shared groups but in") + names);
    }
}

void open_user_modify()
{
    select_only("user_clist", edited_user);
    click(main_window, "user_modify_button");
}

void toggle_edited_groups()
{
    GtkCList *clist = GTK_CLIST(named(editor("user_editor_dialog"), "user_group_clist"));
    const auto &out = edited_user_in_a ? groups_a : groups_b;
    const auto &in = edited_user_in_a ? groups_b : groups_a;
    for (const auto *names : {&out, &in})
        for (const std::string &name : *names) gtk_clist_select_row(clist, row_of(clist, 1, name), 0);
}

void check_edited_groups(const membership_list &groups, bool in_a)
{
    for (const std::string &name : groups_a)
        if (groups.contains(name) != in_a) fail("the user's groups did not change as clicked");
    for (const std::string &name : groups_b)
        if (groups.contains(name) == in_a) fail("the user's groups did not change as clicked");
}

void editor_actions()
{
    const struct {
        const char *open_name, *cancel_name, *list, *row, *button, *window, *cancel;
    } editors[] = {
        {"user_add_open", "user_add_cancel", "user_clist", nullptr, "user_add_button", "user_editor_dialog",
         "user_edit_cancel_button"},
        {"user_modify_open", "user_modify_cancel", "user_clist", edited_user, "user_modify_button",
         "user_editor_dialog", "user_edit_cancel_button"},
        {"group_add_open", "group_add_cancel", "group_clist", nullptr, "group_add_button", "group_edit_dialog",
         "group_edit_cancel_button"},
        {"group_modify_open", "group_modify_cancel", "group_clist", "everyone", "group_modify_button",
         "group_edit_dialog", "group_edit_cancel_button"},
    };
    for (const auto &e : editors) {
        auto select = [&] {
            if (e.row)
                select_only(e.list, e.row);
            else
                show_page(e.list);
        };
        auto cancel = [&] { click(editor(e.window), e.cancel); };
        measure(e.open_name, select, [&] { click(main_window, e.button); }, cancel);
        measure(
            e.cancel_name,
            [&] {
                select();
                click(main_window, e.button);
            },
            cancel, [&] { expect_closed(e.window); });
    }

    measure("user_unchanged_ok", open_user_modify, [] { click(editor("user_editor_dialog"), "user_edit_ok_button"); },
            [] { expect_closed("user_editor_dialog"); });
    measure(
        "group_unchanged_ok",
        [] {
            select_only("group_clist", "everyone");
            click(main_window, "group_modify_button");
        },
        [] { click(editor("group_edit_dialog"), "group_edit_ok_button"); },
        [] { expect_closed("group_edit_dialog"); });
}

void list_actions()
{
    for (const char *list : {"user_clist", "group_clist"}) {
        measure(
            std::strcmp(list, "user_clist") == 0 ? "users_select_all" : "groups_select_all",
            [list] { show_page(list); }, [list] { g_signal_emit_by_name(main_list(list), "select-all"); },
            [list] {
                GtkCList *clist = main_list(list);
                if (static_cast<int>(g_list_length(clist->selection)) != clist->rows) fail("select-all left rows out");
                // A refill drops the selection without a signal per row.
                update_users_display(main_window);
                update_users_buttons(main_window);
                update_groups_buttons(main_window);
            });
    }
    measure("main_refill", [] { show_page("user_clist"); },
            [] {
                update_users_display(main_window);
                update_users_buttons(main_window);
                update_groups_buttons(main_window);
            });
}

void change_actions()
{
    std::string added;
    measure(
        "user_add_private_group",
        [&added] {
            show_page("user_clist");
            click(main_window, "user_add_button");
            GtkWidget *dialog = editor("user_editor_dialog");
            if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(named(dialog, "create_user_group_checkbutton"))))
                fail("the private group is not chosen for a new user");
            added = "benchadd" + std::to_string(++added_users);
            gtk_entry_set_text(GTK_ENTRY(named(dialog, "user_name_entry")), added.c_str());
        },
        [] { click(editor("user_editor_dialog"), "user_edit_ok_button"); },
        [&added] {
            expect_closed("user_editor_dialog");
            if (!get_user(added.c_str()) || !get_group(added.c_str())) fail("the new user or its group is missing");
        });

    measure("user_groups_toggle_8", open_user_modify, toggle_edited_groups, [] {
        if (!current_editor_user) fail("the user editor lost its working copy");
        check_edited_groups(current_editor_user->user->groups, !edited_user_in_a);
        click(editor("user_editor_dialog"), "user_edit_cancel_button");
    });
    measure(
        "user_groups_ok",
        [] {
            open_user_modify();
            toggle_edited_groups();
        },
        [] { click(editor("user_editor_dialog"), "user_edit_ok_button"); },
        [] {
            expect_closed("user_editor_dialog");
            edited_user_in_a = !edited_user_in_a;
            check_edited_groups(get_user(edited_user)->groups, edited_user_in_a);
        });

    const group_type *crowd = get_group(crowd_name.c_str());
    if (!crowd) fail("no group crowd");
    const std::size_t crowd_members = crowd->users.size();
    int renames = 0;
    std::string renamed;
    measure(
        "group_rename",
        [&] {
            select_only("group_clist", crowd_name);
            click(main_window, "group_modify_button");
            renamed = "crowd" + std::to_string(++renames);
            gtk_entry_set_text(GTK_ENTRY(named(editor("group_edit_dialog"), "edit_group_name_entry")), renamed.c_str());
        },
        [] { click(editor("group_edit_dialog"), "group_edit_ok_button"); },
        [&] {
            expect_closed("group_edit_dialog");
            const group_type *g = get_group(renamed.c_str());
            if (!g || g->users.size() != crowd_members) fail("the renamed group is missing or lost members");
            crowd_name = renamed;
        });

    // Each run deletes 100 other users from the end of the list, and the
    // edited user stays: fewer runs where N is small.
    const int batches = (users_n - 10) / 100 - (tracing ? 1 : 0);
    if (batches < 1) fail("too few users to delete 100 at once");
    max_runs = std::min(max_runs, batches);
    std::vector<std::string> victims;
    guint answer_source = 0;
    measure(
        "users_delete_100",
        [&] {
            victims.clear();
            for (int k = 0; k < 100; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "user%06d", users_n - 1 - deleted_users++);
                victims.push_back(name);
            }
            show_page("user_clist");
            GtkCList *clist = main_list("user_clist");
            gtk_clist_unselect_all(clist);
            for (const std::string &name : victims) gtk_clist_select_row(clist, row_of(clist, 0, name), 0);
        },
        [&] {
            answer_source = g_idle_add(answer_yes, &answer_source);
            click(main_window, "user_delete_button");
        },
        [&] {
            if (answer_source) {
                g_source_remove(answer_source);
                fail("no question was asked before deleting");
            }
            for (const std::string &name : victims)
                if (get_user(name.c_str())) fail("user " + name + " was not deleted");
        });
}

// Only in the sandbox: this program replaces the account script there.
bool inside_sandbox()
{
    const char *flag = std::getenv("USER_APPLET_SANDBOX");
    struct statfs fs {};
    constexpr long overlay_magic = 0x794c7630;
    return flag && std::strcmp(flag, "1") == 0 && statfs("/etc", &fs) == 0 && fs.f_type == overlay_magic &&
           geteuid() == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // As user_applet runs: GLib's slices on plain malloc, read before main.
    if (!std::getenv("G_SLICE")) {
        setenv("G_SLICE", "always-malloc", 1);
        execv("/proc/self/exe", argv);
    }
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const char *name : action_names) std::printf("%s\n", name);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "startup") == 0) return startup_child();
        if (std::strcmp(argv[2], "bare") == 0) return bare_child();
        return 2;
    }
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-trace") == 0)
            tracing = false;
        else if (std::strncmp(argv[i], "--only=", 7) == 0) {
            std::istringstream names(argv[i] + 7);
            for (std::string name; std::getline(names, name, ',');) only_actions.push_back(name);
        }
        else
            args.emplace_back(argv[i]);
    }
    if (args.empty() || args.size() > 3) {
        std::fprintf(stderr, "usage: %s N [RUNS [BUDGET_S]] [--no-trace] [--only=ACTION,...] | --list\n", argv[0]);
        return 2;
    }
    users_n = std::atoi(args[0].c_str());
    if (args.size() > 1) max_runs = std::max(1, std::atoi(args[1].c_str()));
    if (args.size() > 2) budget_s = std::max(0.0, std::atof(args[2].c_str()));
    if (!inside_sandbox()) fail("runs only as root inside tests/sandbox/run-in-sandbox.sh");
    if (!init_bench_display()) fail("no X display and no Xvfb");

    measure_child("bare", {"baseline_bare_list", "baseline_bare_select_all"});
    measure_child("startup", {"startup", "every_window_once"});

    if (tracing) prepare_traced_script();
    conf_set_write_hook(timing_hook, nullptr);
    conf_set_window_observer(observe_windows, nullptr);

    load_users_groups();
    const group_type *everyone = get_group("everyone");
    if (!everyone || everyone->users.size() != static_cast<std::size_t>(users_n) ||
        users_list.size() != static_cast<std::size_t>(users_n) + 1)
        fail("the registry does not hold the accounts of bench/actions.sh");
    pick_edited_groups();
    main_window = user_main_dialog = create_user_settings_dialog();
    update_users_display(main_window);
    gtk_widget_show(main_window);
    settle_display();

    editor_actions();
    list_actions();
    change_actions();
    return 0;
}
