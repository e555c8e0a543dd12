#!/usr/bin/env bash
# Writes the template of every translatable text: the program's sources, the
# desktop entry and the polkit action.
#
#   po/make_pot.sh OUTPUT.pot      (from the top of the tree)
set -euo pipefail
out=${1:?usage: po/make_pot.sh OUTPUT.pot}
cd "$(dirname "${BASH_SOURCE[0]}")/.."
sources=(app/*.cpp conf/*.cpp store/*.cpp ui/*/*.cpp)  # globs expand sorted
common=(--from-code=UTF-8 --add-comments=TRANSLATORS: --package-name=user_applet --sort-by-file)
xgettext "${common[@]}" --language=C++ --keyword=_ --keyword=N_ --keyword=ngettext:1,2 -o "$out" "${sources[@]}"
xgettext "${common[@]}" --join-existing --language=Desktop -o "$out" data/user_applet.desktop.in
xgettext "${common[@]}" --join-existing --its=/usr/share/gettext/its/polkit.its -o "$out" \
  data/org.kesto.user-applet.policy.in
