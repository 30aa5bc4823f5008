# CHANGELOG, the release notes, as the Debian changelog of the package:
#   awk -v package=NAME -v maintainer='Name <address>' -f debian_changelog.awk CHANGELOG
# A release's heading "1.01 (2026-12-24)" opens an entry; each "- " item with its
# indented lines is one "  * " item, filled to the 80 columns Debian allows; the entry ends
# with the maintainer and the release's date.
function put_item(    words, count, i, line) {
  if (item == "") return
  count = split(item, words, " ")
  line = "  *"
  for (i = 1; i <= count; i++) {
    if (length(line) + 1 + length(words[i]) > 79) {
      print line
      line = "   "
    }
    line = line " " words[i]
  }
  print line
  item = ""
}
function close_entry(    command, stamp) {
  put_item()
  if (date == "") return
  command = "date -R -u -d '" date " 12:00'"
  command | getline stamp
  close(command)
  printf "\n -- %s  %s\n", maintainer, stamp
  date = ""
}
/^[0-9][0-9.]* \([0-9]+-[0-9]+-[0-9]+\)$/ {
  close_entry()
  if (entries++) print ""
  date = substr($2, 2, length($2) - 2)
  printf "%s (%s) unstable; urgency=medium\n\n", package, $1
  next
}
date == "" || /^-+$/ { next }
/^- / { put_item(); item = substr($0, 3); next }
/^  / { item = item " " substr($0, 3); next }
END { close_entry() }
