#include "store/change_sending.h"

#include "conf/i18n.h"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <vector>

#include "conf/conf.h"
#include "store/account_file_locks.h"
#include "store/change_journal.h"

namespace {

// Status of a refusal: the script checked the table and changed nothing.
constexpr int status_refused = 1;
// A step not sent: another program holds the account files.
constexpr int status_locked = -2;

// Sent with a step that was sent before and may have broken off part-way:
// the script first repairs what a killed tool can leave.
constexpr const char *resumed_key = "resumed";

// The four account files as they stand: the tools replace a file to change
// it, so a file with the same inode, size and time of change is unchanged.
using files_stamp = std::array<std::array<long long, 6>, 4>;

files_stamp account_files_stamp()
{
    static constexpr std::array<const char *, 4> files = {"/etc/passwd", "/etc/shadow", "/etc/group", "/etc/gshadow"};
    files_stamp stamp{};
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st {};
        if (stat(files[i], &st) != 0) continue;
        stamp[i] = {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                    static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                    static_cast<long long>(st.st_mtim.tv_nsec), 1};
    }
    return stamp;
}

struct step_result {
    int status = 0;
    std::string reason;
};

step_result send_step(const plan_step &step, bool resumed)
{
    std::vector<conf_pair> table;
    table.reserve(step.entries.size() + 2);
    // write_profile only reads the table.
    for (const auto &[key, value] : step.entries)
        table.push_back(conf_pair{const_cast<char *>(key.c_str()), value ? const_cast<char *>(value->c_str()) : nullptr});
    std::string resumed_name = resumed_key, resumed_value = "true";
    if (resumed) table.push_back(conf_pair{resumed_name.data(), resumed_value.data()});
    table.push_back(conf_pair{nullptr, nullptr});
    const std::string command_line = plan_step_command_line(step);
    step_result result;
    result.status = write_profile(table.data(), command_line.c_str(), step.flag);
    if (result.status != 0) {
        const char *why = conf_last_failure_reason();
        result.reason = why && *why ? why : _("The account script failed without giving a reason.");
    }
    return result;
}

// Sends plan.steps from first on, the first one marked as resumed when
// resume_first; the journal follows each finished step.  A broken-off step
// is sent once more when retry.  Before each step, locks that other
// programs hold on the account files are waited for, at most the wait limit
// in all.  Sets *done to the steps finished.
step_result send_steps(const change_plan &plan, std::size_t first, bool resume_first, bool retry,
                       std::size_t *done)
{
    *done = first;
    const auto wait_start = std::chrono::steady_clock::now();
    for (std::size_t i = first; i < plan.steps.size(); ++i) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wait_start);
        const auto limit = account_files_wait_limit();
        if (auto holder = wait_for_account_files(waited < limit ? limit - waited : std::chrono::milliseconds(0))) {
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(limit).count();
            return {status_locked,
                    text_format(ngettext("The account files are locked by %s, which did not release them within %lld second.",
                                         "The account files are locked by %s, which did not release them within %lld seconds.",
                                         static_cast<unsigned long>(seconds)),
                                holder->c_str(), static_cast<long long>(seconds))};
        }
        step_result r = send_step(plan.steps[i], resume_first && i == first);
        if (r.status != 0 && r.status != status_refused && retry) r = send_step(plan.steps[i], true);
        if (r.status != 0) return r;
        *done = i + 1;
        std::string ignored;
        // A journal that falls behind costs only a step sent again.
        if (*done < plan.steps.size()) write_change_journal(plan, *done, &ignored);
    }
    return {};
}

}  // namespace

plan_send_result send_plan(const change_plan &plan)
{
    plan_send_result result;
    if (plan.steps.empty()) {
        result.sent = true;
        return result;
    }
    std::string error;
    if (!write_change_journal(plan, 0, &error)) {
        result.reason = text_format(_("Nothing was changed: the record that keeps a change whole across an "
                                      "interruption could not be written (%s)."),
                                    error.c_str());
        return result;
    }
    const files_stamp before = account_files_stamp();
    std::size_t done = 0;
    step_result r = send_steps(plan, 0, false, true, &done);
    if (r.status == 0) {
        remove_change_journal();
        result.sent = true;
        return result;
    }
    result.reason = r.reason;
    // A refusal changed nothing of its step; a change of which no file was
    // written yet (commands that found nothing to do may have finished)
    // leaves nothing to complete.  Either way the registry, read anew, shows
    // the accounts as they are.
    if (r.status == status_refused || (done == 0 && r.status == status_locked) || account_files_stamp() == before) {
        remove_change_journal();
        if (r.status == status_locked) result.reason += " Nothing was changed.";
        return result;
    }
    result.unfinished = true;
    result.reason += " The change was left unfinished; User Management completes it the next time it starts.";
    return result;
}

bool has_interrupted_change()
{
    return change_journal_exists();
}

std::optional<std::string> complete_interrupted_change()
{
    std::string error;
    std::optional<journalled_change> change = read_change_journal(&error);
    if (!change) {
        if (error.empty()) return std::nullopt;
        remove_change_journal();
        return text_format(_("A record of an interrupted change could not be read (%s); check the accounts it may "
                             "have changed."),
                           error.c_str());
    }
    const change_plan &plan = change->plan;
    std::size_t done = change->done;
    step_result r = send_steps(plan, done, true, false, &done);
    remove_change_journal();
    // What the change was is kept in the journal as it was written.
    if (r.status == 0) return text_format(_("An interrupted %s was completed."), plan.what.c_str());
    return text_format(_("An interrupted %s could not be completed: %s"), plan.what.c_str(), r.reason.c_str());
}
