#!/usr/bin/env bash
# Fails when po/user_applet.pot is not what the sources make now (run
# "cmake --build build --target pot"), when a catalog does not compile, or
# when po/de.po leaves a message untranslated or fuzzy.
#
#   catalogs_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
top=${1:?usage: catalogs_test.sh SOURCE_DIR WORK_DIR}
work=${2:?usage: catalogs_test.sh SOURCE_DIR WORK_DIR}
mkdir -p "$work"
status=0

cd "$top"
po/make_pot.sh "$work/fresh.pot" 2>/dev/null
# The same messages both ways: none missing from the template, none left over.
msgcmp --use-untranslated po/user_applet.pot "$work/fresh.pot" ||
  { echo "catalogs: po/user_applet.pot lacks messages of the sources" >&2; status=1; }
msgcmp --use-untranslated "$work/fresh.pot" po/user_applet.pot ||
  { echo "catalogs: po/user_applet.pot holds messages the sources no longer have" >&2; status=1; }

for po in po/*.po; do
  lang=${po#po/}
  grep -qx "${lang%.po}" po/LINGUAS || { echo "catalogs: $po is not in po/LINGUAS" >&2; status=1; }
  msgfmt --check -o /dev/null "$po" || { echo "catalogs: $po does not compile" >&2; status=1; }
  msgcmp --use-untranslated "$po" "$work/fresh.pot" ||
    { echo "catalogs: $po lacks messages of the sources" >&2; status=1; }
done
left=$(msgattrib --untranslated po/de.po; msgattrib --only-fuzzy po/de.po)
if [ -n "$left" ]; then
  echo "catalogs: po/de.po leaves these untranslated or fuzzy:" >&2
  echo "$left" >&2
  status=1
fi
[ "$status" = 0 ] && echo "catalogs: template current, every catalog compiles, German complete"
exit "$status"
