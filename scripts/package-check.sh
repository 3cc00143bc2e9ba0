#!/usr/bin/env bash
# The Debian package checked for real (scripts/test.sh runs it; needs root): installed with apt as
# the README says; what it installs where; the menu and login entries validated; each program
# started from its installed place by an ordinary user with an ordinary environment (the client
# and the server with their windows on a virtual display and their about boxes opened from the
# keyboard and saved as pictures, the server without a display, the scheduler as its login entry
# starts it, Sweepro); then removed (Sweepro's clean-up for both products, tasks and settings
# left) and purged, after which no file of it is left.
#
#   scripts/package-check.sh <duvanel_*.deb> <windowshot program> <pictures folder>
#
# Where the machine allows it, all of this runs in mount and network namespaces of its own whose
# /usr, /etc, /var, /opt, /home and /root are overlays on a scratch tmpfs, so the machine keeps
# nothing and the servers listen on a loopback of their own; elsewhere (a container without those
# rights) on the machine itself, which CI throws away.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <duvanel_*.deb> <windowshot program> <pictures folder>" >&2
  exit 2
fi
deb=$(realpath "$1")
shooter=$(realpath "$2")
pictures=$(realpath -m "$3")
if [ "$(id -u)" -ne 0 ]; then
  echo "package check: needs root (it installs the package)" >&2
  exit 2
fi

if [ -z "${DUVA_PACKAGE_CHECK_INSIDE:-}" ] && unshare --mount --net --propagation private true 2>/dev/null; then
  exec unshare --mount --net --propagation private env DUVA_PACKAGE_CHECK_INSIDE=1 bash "$0" "$@"
fi

mkdir -p "$pictures"
rm -f "$pictures"/*.png
if [ -n "${DUVA_PACKAGE_CHECK_INSIDE:-}" ]; then
  scratch=$(mktemp -d)
  mount -t tmpfs duvanel-check "$scratch"
  # The pictures folder stays the machine's own, whatever overlay comes over it.
  mkdir "$scratch/pictures"
  mount --bind "$pictures" "$scratch/pictures"
  for d in usr etc var opt home root; do
    mkdir -p "$scratch/$d.upper" "$scratch/$d.work"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$scratch/$d.upper,workdir=$scratch/$d.work" "/$d"
  done
  mount --bind "$scratch/pictures" "$pictures"
  ip link set lo up
  echo "package check: in namespaces of its own over a scratch copy of the system"
else
  echo "package check: no namespaces here, so on the machine itself"
fi

fail() {
  echo "package check FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }

user=duvacheck
home=/home/$user
work=$(mktemp -d)
# The user's runtime folder and a /tmp of the check's own for the machine-wide lock folder, so
# that a server running on this machine (and the lock it holds) is none of the check's business.
private=$(mktemp -d)
chmod 0755 "$private"
xvfb=
started=()
cleanup() {
  # Only the script itself cleans up, never a subshell of it that ends.
  [ "$BASHPID" = "$$" ] || return 0
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  if [ -z "${DUVA_PACKAGE_CHECK_INSIDE:-}" ]; then
    dpkg --purge duvanel >/dev/null 2>&1 || true
    rm -f /etc/BRIMVALE/LogSettings.ini
    userdel -r "$user" >/dev/null 2>&1 || true
  fi
  rm -rf "$work" "$private"
}
trap cleanup EXIT

# The registry hives (docs/formats.md): a key's text value, or whether a key exists; and a key
# made, as the product makes them, for the clean-up to find.
registry() {
  python3 - "$@" <<'EOF'
import os, sqlite3, sys
op, db, path = sys.argv[1:4]
def enc(s): return s.encode('utf-16-be')
def key_id(con, path, create):
    kid = 1
    for name in path.split('\\'):
        row = con.execute('SELECT id FROM keys WHERE parent=? AND folded=?', (kid, enc(name.upper()))).fetchone()
        if row is None:
            if not create: return None
            kid = con.execute('INSERT INTO keys(parent, name, folded) VALUES(?,?,?)', (kid, enc(name), enc(name.upper()))).lastrowid
        else:
            kid = row[0]
    return kid
if op == 'make':
    os.makedirs(os.path.dirname(db), mode=0o700, exist_ok=True)
    con = sqlite3.connect(db)
    if con.execute('PRAGMA user_version').fetchone()[0] == 0:
        con.executescript('''
          CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL);
          CREATE UNIQUE INDEX keys_by_name ON keys(parent, folded);
          CREATE TABLE vals(key INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;
          INSERT INTO keys(id, parent, name, folded) VALUES(1, 0, x'', x'');
          PRAGMA user_version = 1;''')
    key_id(con, path, True)
    con.commit()
elif op == 'has':
    sys.exit(0 if key_id(sqlite3.connect(db), path, False) else 1)
elif op == 'text':
    con = sqlite3.connect(db)
    kid = key_id(con, path, False)
    row = con.execute('SELECT data FROM vals WHERE key=? AND folded=?', (kid, enc(sys.argv[4].upper()))).fetchone() if kid else None
    if row is None: sys.exit(1)
    print(row[0].decode('utf-16-le').rstrip('\0'))
EOF
}

# What the system holds, by name, apart from the package manager's own records and logs.
snapshot() {
  find /usr /etc /opt /var -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \
    -o -path /var/tmp -o -path /etc/ld.so.cache \) -prune -o -print | sort
}

# A program of the user's session: its home, the virtual display, its language, and nothing of
# ours in the environment. setpriv and env replace themselves with the program.
lang=C.UTF-8
display=
user_command() {
  command=(setpriv --reuid="$user" --regid="$user" --init-groups env -i HOME="$home" USER="$user" LOGNAME="$user"
    PATH=/usr/bin:/bin LANG="$lang" XDG_RUNTIME_DIR="$private/run" DUVA_GLOBAL_LOCK_DIR="$private/tmp/BRIMVALE-global")
  if [ -n "$display" ]; then command+=(DISPLAY="$display"); fi
  command+=("$@")
}
as_user() {
  user_command "$@"
  "${command[@]}"
}

# Waits (bounded) until the command succeeds.
wait_for() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 5))); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# Starts a program of the user in the background; its id in $pid.
start() {
  local log=$1
  shift
  user_command "$@"
  "${command[@]}" >"$log" 2>&1 &
  pid=$!
  started+=("$pid")
}

# Ends a started program with SIGTERM (SIGKILL after 15 s); its exit code.
stop() {
  local pid=$1 rc=0 state
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 75); do
    state=$(sed 's/.*) \(.\).*/\1/' "/proc/$pid/stat" 2>/dev/null || echo gone)
    if [ "$state" = Z ] || [ "$state" = gone ]; then break; fi
    sleep 0.2
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || rc=$?
  return $rc
}

shot() { DISPLAY="$display" "$shooter" "$@"; }
keys() { DISPLAY="$display" "$shooter" --keys "$@"; }


id "$user" >/dev/null 2>&1 || useradd -m -d "$home" -s /bin/sh "$user"
install -d -m 0700 -o "$user" -g "$user" "$private/run"
install -d -m 1777 "$private/tmp"
version=$(dpkg-deb -f "$deb" Version)
export DEBIAN_FRONTEND=noninteractive

step "installing $(basename "$deb") with apt"
# Every package it depends on is one this Debian has: installed, or in its archive.
for dep in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/[(|].*//; s/ //g'); do
  status=$(dpkg-query -W -f='${Status}' "$dep" 2>/dev/null || true)
  policy=$(apt-cache policy "$dep" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ] && ! grep -q 'Candidate: [^(]' <<<"$policy"; then
    fail "the dependency $dep is no package of this system"
  fi
done
snapshot >"$work/before"
apt-get install -y -q --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt could not install the package"; }
[ "$(dpkg-query -W -f='${Status}' duvanel)" = "install ok installed" ] || fail "the package is not installed"

step "what it installs, where"
dpkg -L duvanel | sort >"$work/files"
expected=(/usr/bin/DuvaUtil /usr/bin/DVUServer /usr/bin/BrvSyncScheduler /usr/bin/duvamsg
  /usr/lib/duvanel/libDuvaCommon.so /usr/lib/duvanel/libDorvik.so /usr/lib/duvanel/libMevro.so
  /usr/lib/duvanel/libDuvaMsgStore.so /usr/lib/duvanel/Sweepro /usr/lib/duvanel/RegisterVersion
  /usr/share/duvanel/UIStrings/ENG.ini /usr/share/duvanel/Help/ENG.html
  /usr/share/applications/duvautil.desktop /usr/share/applications/dvuserver.desktop
  /etc/xdg/autostart/brvsyncscheduler.desktop)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/duvautil.png" "/usr/share/icons/hicolor/${size}x${size}/apps/dvuserver.png")
done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/files" && [ -f "$f" ] || fail "$f is not installed by the package"
done
tree=$(cd "$(dirname "$0")/.." && pwd)
while read -r f; do
  [ -f "$f" ] || continue
  if grep -qF "$tree" "$f"; then fail "$f names the build tree $tree"; fi
  if grep -qE '__(asan|tsan|ubsan)_' "$f"; then fail "$f is a sanitizer build"; fi
  echo "    $f"
done <"$work/files"
for program in /usr/bin/DuvaUtil /usr/bin/DVUServer /usr/bin/BrvSyncScheduler /usr/bin/duvamsg /usr/lib/duvanel/*; do
  libraries=$(ldd "$program")
  if grep -q 'not found' <<<"$libraries"; then echo "$libraries"; fail "$program misses a library"; fi
done
[ "$(head -c 2 /usr/share/duvanel/UIStrings/ENG.ini | od -An -tx1 | tr -d ' ')" = fffe ] ||
  fail "the installed UI-string file is not UTF-16LE"

step "the version under both products' keys of the machine-wide registry"
hklm=/etc/BRIMVALE/registry.db
[ "$(stat -c %a "$hklm")" = 644 ] || fail "$hklm is not readable by every user"
for key in 'Software\Brimvale\Duvanel' 'Software\Brimvale\Kestrom'; do
  got=$(registry text "$hklm" "$key" CurrentVersion) || fail "no CurrentVersion under $key"
  [ "$got" = "$version" ] || fail "CurrentVersion under $key is '$got', not $version"
done

step "the menu and login entries validate"
desktop-file-validate /usr/share/applications/duvautil.desktop /usr/share/applications/dvuserver.desktop \
  /etc/xdg/autostart/brvsyncscheduler.desktop || fail "desktop-file-validate"

# Every program's debug log on standard error, from the installed place of LogSettings.ini.
printf '[LOG]\nDestination=4\n' >/etc/BRIMVALE/LogSettings.ini

step "a virtual display"
Xvfb -displayfd 9 -ac -nolisten tcp -screen 0 1280x800x24 9>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for 20 test -s "$work/display" || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
display=":$(head -n 1 "$work/display")"

# A program's window, and its about box opened from the window's menu (About, Help) by the
# keyboard, saved as pictures; the about box must have found the installed version.
window_and_about() {
  local program=$1 title=$2 name=$3 log="$work/$3.log" shown
  start "$log" "$program"
  shown=$pid
  shot "$title" "$pictures/$name-main.png" 60 || { cat "$log"; fail "no window of $name"; }
  # The Menu key opens the window menu whichever control has the focus (after a Tab here).
  keys "$title" Tab Menu Down Return || fail "no keys to $name"
  shot "About $title" "$pictures/$name-about.png" 20 || { cat "$log"; fail "the about box of $name did not show"; }
  stop "$shown" || true
  if grep -F '(CAboutDlg::initialize)' "$log"; then fail "the about box of $name found no version"; fi
  echo "    $pictures/$name-main.png, $pictures/$name-about.png"
}

step "the client from its installed place, its main window and its about box"
window_and_about /usr/bin/DuvaUtil "BRIMVALE Duvanel" DuvaUtil

step "the client on a German desktop: the installed English texts, and help without an opener"
lang=de_DE.UTF-8
start "$work/client-de.log" /usr/bin/DuvaUtil
client=$pid
shot "BRIMVALE Duvanel" "$pictures/DuvaUtil-main-de.png" 60 || { cat "$work/client-de.log"; fail "no main window on a German desktop"; }
if [ ! -e /usr/bin/xdg-open ]; then
  keys "BRIMVALE Duvanel" F1 || fail "no keys to the client"
  wait_for 10 grep -qF "could not be started" "$work/client-de.log" || { cat "$work/client-de.log"; fail "F1 without an opener said nothing"; }
  shot "BRIMVALE Duvanel" "$pictures/DuvaUtil-help-without-opener.png" 20 || fail "no message about the help file"
  echo "    $pictures/DuvaUtil-help-without-opener.png"
fi
stop "$client" || true
lang=C.UTF-8

step "the mail tool registers the installed mail service"
as_user /usr/bin/duvamsg create-profile Main >/dev/null || fail "duvamsg create-profile"
as_user /usr/bin/duvamsg create-store Main "Personal Folders" >/dev/null || fail "duvamsg create-store"
registered=$(as_user /usr/bin/duvamsg install) || fail "duvamsg install"
grep -qF "registered /usr/lib/duvanel/libDuvaMsgStore.so" <<<"$registered" ||
  fail "duvamsg install did not register the installed mail service"

step "the server from its installed place, its window and its about box"
window_and_about /usr/bin/DVUServer "BRIMVALE Kestrom" DVUServer

step "the server's start at logon names the installed program, and starts it"
start "$work/server-option.log" /usr/bin/DVUServer
server=$pid
shot "BRIMVALE Kestrom" "$work/server-main.png" 60 || { cat "$work/server-option.log"; fail "no window of the server"; }
# Option (Add, Remove, the mail switch, Option), and in it the switch (the hosts, Remove, the
# port, the switch), then OK.
keys "BRIMVALE Kestrom" Tab Tab Tab Tab Space || fail "no keys to the server"
shot "Option" "$pictures/DVUServer-option.png" 20 || fail "the server's Option dialog did not show"
keys "Option" Tab Tab Tab Space Tab Space || fail "no keys to the Option dialog"
entry="$home/.config/autostart/DVUServer.desktop"
wait_for 10 test -f "$entry" || fail "start at logon wrote no entry"
stop "$server" || true
cat "$entry"
desktop-file-validate "$entry" || fail "desktop-file-validate $entry"
[ "$(sed -n 's/^Exec=//p' "$entry")" = '"/usr/bin/DVUServer" /a' ] || fail "the entry does not start the installed server"
[ "$(sed -n 's/^TryExec=//p' "$entry")" = /usr/bin/DVUServer ] ||
  fail "the entry's TryExec does not name the installed server, so a login after the purge would run a missing program"
start "$work/server-logon.log" /usr/bin/DVUServer /a
server=$pid
wait_for 30 grep -q 'Listening on port' "$work/server-logon.log" || { cat "$work/server-logon.log"; fail "the server of the entry did not start"; }
stop "$server" || true

step "the server without a display"
display_saved=$display
display=
start "$work/headless.log" /usr/bin/DVUServer /headless
server=$pid
wait_for 30 grep -q 'Listening on port' "$work/headless.log" || { cat "$work/headless.log"; fail "the headless server did not listen"; }
rc=0
stop "$server" || rc=$?
[ "$rc" -eq 0 ] || { cat "$work/headless.log"; fail "the headless server ended with $rc on SIGTERM"; }
display=$display_saved

step "the login entry starts the scheduler, which starts the installed client"
tasks="$home/.local/share/BRIMVALE/Duvanel/2.0/Tasks"
mkdir -p "$tasks"
# A task once a day: due at the scheduler's first tick.
printf '%s\n' '[General]' 'MaxTaskNO=1' '[Task_1]' 'TaskNo=1' 'TaskEnable=1' 'ActionOnceADay=1' 'DayInterval=1' \
  'ActionTimeInday=00:00:00' 'StartDate=20000101' 'AppPath=/usr/bin/DuvaUtil' 'AppParam=/sched 1' >"$tasks/Scheduler.ini"
chown -R "$user:" "$home/.local"
# The Exec value by the desktop-entry rules for a line without quotes: words, field codes dropped.
read -r -a exec_words <<<"$(sed -n 's/^Exec=//p' /etc/xdg/autostart/brvsyncscheduler.desktop | head -n 1)"
exec_words=("${exec_words[@]//%[fFuUdDnNickvm]/}")
start "$work/scheduler.log" "${exec_words[@]}"
scheduler=$pid
wait_for 40 grep -qF 'Scheduler Triggered: Task 1' "$work/scheduler.log" ||
  { cat "$work/scheduler.log"; fail "the scheduler of the login entry started no task"; }
grep -qE 'Command: /usr/bin/DuvaUtil +/sched 1' "$work/scheduler.log" ||
  { cat "$work/scheduler.log"; fail "the scheduler did not start the installed client"; }
python3 -c 'import sys; t = open(sys.argv[1], "rb").read(); t = t.decode("utf-16") if t[:2] == b"\xff\xfe" else t.decode(); sys.exit(0 if "LastActionTime=" in t else 1)' \
  "$tasks/Scheduler.ini" || fail "the scheduler did not record the start"
stop "$scheduler" || true

step "Sweepro from its installed place"
rc=0
as_user /usr/lib/duvanel/Sweepro >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "Sweepro without its argument ended with $rc, not 1"

step "removal: Sweepro cleans both products for every user (not on upgrade), tasks and settings stay"
rm -f /etc/BRIMVALE/LogSettings.ini
appdata="$home/.local/share/BRIMVALE"
hkcu="$home/.config/BRIMVALE/registry.db"
for product in Duvanel Kestrom; do
  mkdir -p "$appdata/$product/2.0/RestorePoint/1"
  echo kept >"$appdata/$product/2.0/RestorePoint/1/file.txt"
  registry make "$hkcu" "Software\\BRIMVALE\\$product\\RestorePoint"
done
registry make "$hkcu" 'Software\Other'
chown -R "$user:" "$home/.local" "$home/.config"
# An upgrade (here to the same version) cleans nothing.
dpkg -i "$deb" >"$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; fail "dpkg could not upgrade the package"; }
for product in Duvanel Kestrom; do
  [ -f "$appdata/$product/2.0/RestorePoint/1/file.txt" ] || fail "an upgrade took the $product restore points"
  registry has "$hkcu" "Software\\BRIMVALE\\$product" || fail "an upgrade took the $product registry key"
done
apt-get remove -y -q duvanel >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt could not remove the package"; }
sed 's/^/    /' "$work/remove.log"
for product in Duvanel Kestrom; do
  [ ! -e "$appdata/$product/2.0/RestorePoint" ] || fail "the $product restore points are left"
  if registry has "$hkcu" "Software\\BRIMVALE\\$product"; then fail "the $product registry key is left"; fi
done
registry has "$hkcu" 'Software\Other' || fail "the clean-up took a key that is not the product's"
[ -f "$tasks/Scheduler.ini" ] || fail "the removal took the user's tasks"
snapshot >"$work/removed"
comm -13 "$work/before" "$work/removed" >"$work/left"
printf '%s\n' /etc/BRIMVALE /etc/BRIMVALE/registry.db /etc/xdg/autostart/brvsyncscheduler.desktop | sort >"$work/kept"
if ! diff -u "$work/kept" "$work/left"; then
  fail "after removal more is left than the login entry (a configuration file) and the machine-wide registry"
fi

step "purge: nothing of the package is left"
apt-get purge -y -q duvanel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt could not purge the package"; }
snapshot >"$work/after"
if ! diff -u "$work/before" "$work/after"; then fail "the purge left the system changed"; fi
# The user's own login entry for the server stays in the home; its TryExec makes it inert.
[ ! -e "$(sed -n 's/^TryExec=//p' "$entry")" ] || fail "the server's login entry still names a program after the purge"

echo "package check passed: $(basename "$deb"), pictures in $pictures"
