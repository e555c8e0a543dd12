#!/usr/bin/python3
"""Walks user_applet's windows as a screen reader does, through AT-SPI.

Each window the program shows (the main window, the user editor, the group
editor, a question, an error and a message window of the program's own) is
read whole: every push button, toggle button, check box, entry and spin
button must have a name, every column of every list a header with text.
The windows are opened and closed through the accessibility API alone
(actions, page and row selections), never with the mouse.

  accessible_walk.py USER GROUP
  accessible_walk.py --translated TITLE HEADER ADD EDITOR_TITLE CONFIRM

USER is an account that may be offered for deletion, GROUP a group with a
member.  The program must already run with GTK_MODULES=gail:atk-bridge on the
same session bus.  Exits non-zero with one line per fault.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON,
}
faults = []


def fail(text):
    for fault in faults:
        print('a11y: FAIL: ' + fault, flush=True)
    sys.exit('a11y: FAIL: ' + text)


def wait_for(what, find, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    fail('no ' + what)


def is_shown(node, title=None):
    """Whether node is on screen (with this title); one going away is not."""
    try:
        return (title is None or node.name == title) and node.getState().contains(pyatspi.STATE_SHOWING)
    except GLib.GError:
        return False


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == 'user_applet':
            return app
    return None


def window(app, title):
    return next((w for w in app if w is not None and is_shown(w, title)), None)


def other_window(app, main_title):
    return next((w for w in app if w is not None and is_shown(w) and w.name != main_title), None)


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        # A list's cells are its rows of data: only its headers are read.
        if child.getRole() != pyatspi.ROLE_TABLE:
            yield from descendants(child)


def path(node):
    parts = []
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
        parts.append('%s "%s"' % (node.getRoleName(), node.name))
        node = node.parent
    return ' < '.join(parts)


def read_window(win):
    """Records every control without a name and every column without a
    header; returns the window's controls and lists."""
    nodes = list(descendants(win))
    lists = [n for n in nodes if n.getRole() == pyatspi.ROLE_TABLE]
    controls = [n for n in nodes if n.getRole() in NAMED_ROLES]
    for node in controls:
        if not node.name.strip():
            faults.append('%s: no name' % path(node))
    for node in lists:
        table = node.queryTable()
        for column in range(table.nColumns):
            header = table.getColumnHeader(column)
            if header is None or not header.name.strip():
                faults.append('%s: column %d has no header text' % (path(node), column))
    print('a11y: %s: %d controls, %d lists read' % (win.name, len(controls), len(lists)), flush=True)
    return controls, lists


def control(controls, role, name):
    """The control of this role and name that is on screen."""
    for node in controls:
        if node.getRole() == role and node.name.strip() == name and is_shown(node):
            return node
    fail('no %s "%s" on screen' % (pyatspi.Role(role).value_nick, name))


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == 'click':
            action.doAction(i)
            return
    fail('%s cannot be clicked' % path(node))


def show_page(win, title):
    for node in descendants(win):
        if node.getRole() != pyatspi.ROLE_PAGE_TAB_LIST:
            continue
        for index, tab in enumerate(node):
            if tab is not None and tab.name == title:
                node.querySelection().selectChild(index)
                wait_for('page "%s" on screen' % title, lambda: is_shown(tab[0]))
                return
    fail('no page "%s"' % title)


def select_row(table_node, name):
    table = table_node.queryTable()
    for row in range(table.nRows):
        cell = table.getAccessibleAt(row, 0)
        if cell is not None and cell.name == name:
            table.addRowSelection(row)
            return
    fail('no row "%s" in %s' % (name, path(table_node)))


def answer(app, main_title, what, button):
    """Reads the window that a click opened over the main window and clicks
    one of its buttons."""
    win = wait_for(what, lambda: other_window(app, main_title))
    controls, _ = read_window(win)
    press(control(controls, pyatspi.ROLE_PUSH_BUTTON, button))
    wait_for(what + ' closed', lambda: other_window(app, main_title) is None)


def edit_and_cancel(app, button, title, expected):
    press(button)
    editor = wait_for('window "%s"' % title, lambda: window(app, title))
    controls, _ = read_window(editor)
    # The entries carry the text of the label beside them.
    for role, name in expected:
        control(controls, role, name)
    press(control(controls, pyatspi.ROLE_PUSH_BUTTON, 'Cancel'))
    wait_for('"%s" closed' % title, lambda: window(app, title) is None)


def read_translated(main_title, header, add, editor_title, confirm):
    """The main window and the user editor as a given language shows them:
    the title, the first column header of the users list, the Add button and
    the label of the confirming password entry."""
    app = wait_for('user_applet on the accessibility bus', application)
    main_window = wait_for('window "%s"' % main_title, lambda: window(app, main_title))
    controls, lists = read_window(main_window)
    shown = lists[0].queryTable().getColumnHeader(0).name
    if shown != header:
        faults.append('first column header "%s", expected "%s"' % (shown, header))
    press(control(controls, pyatspi.ROLE_PUSH_BUTTON, add))
    editor = wait_for('window "%s"' % editor_title, lambda: window(app, editor_title))
    controls, _ = read_window(editor)
    control(controls, pyatspi.ROLE_PASSWORD_TEXT, confirm)
    if faults:
        fail('%d faults' % len(faults))


def main():
    if sys.argv[1] == '--translated':
        read_translated(*sys.argv[2:7])
        return
    user, group = sys.argv[1:3]
    main_title = 'User Management'
    app = wait_for('user_applet on the accessibility bus', application)
    main_window = wait_for('window "%s"' % main_title, lambda: window(app, main_title))
    controls, (users_list, groups_list) = read_window(main_window)

    edit_and_cancel(app, control(controls, pyatspi.ROLE_PUSH_BUTTON, 'Add ...'), 'User Properties',
                    [(pyatspi.ROLE_TEXT, 'User Name:'), (pyatspi.ROLE_TEXT, 'Full Name:'),
                     (pyatspi.ROLE_SPIN_BUTTON, 'UID:'), (pyatspi.ROLE_PASSWORD_TEXT, 'Password:'),
                     (pyatspi.ROLE_PASSWORD_TEXT, 'Confirm Pawword:'), (pyatspi.ROLE_TEXT, 'Primary Group:')])

    show_page(main_window, 'Group')
    edit_and_cancel(app, control(controls, pyatspi.ROLE_PUSH_BUTTON, 'Add ...'), 'Group Properties',
                    [(pyatspi.ROLE_TEXT, 'Group Name:'), (pyatspi.ROLE_SPIN_BUTTON, 'GID:')])

    # The program's own message window: a group with a member stays.
    select_row(groups_list, group)
    press(control(controls, pyatspi.ROLE_PUSH_BUTTON, 'Delete'))
    answer(app, main_title, 'message about the group', 'OK')

    # The question before a user is deleted, answered No; then an error:
    # root, selected as well, cannot be deleted.
    show_page(main_window, 'User')
    select_row(users_list, user)
    press(control(controls, pyatspi.ROLE_PUSH_BUTTON, 'Delete'))
    answer(app, main_title, 'question', 'No')
    select_row(users_list, 'root')
    press(control(controls, pyatspi.ROLE_PUSH_BUTTON, 'Delete'))
    answer(app, main_title, 'error about root', 'OK')

    if faults:
        fail('%d faults' % len(faults))


if __name__ == '__main__':
    main()
