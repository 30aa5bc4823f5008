# Shared by ./play and ./test: installs what is missing on Debian 12 and builds.
#   install_missing PACKAGE...   apt-get install those of them not installed yet
#   build_targets [TARGET...]    configure and build into build/ (every target when none)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"

# What building and playing need, and what the tests need besides.
# nasm assembles the DOS relay; DOSBox runs it in the tests and in ./play dosbox.
play_packages=(build-essential cmake pkg-config libncurses-dev libtelnet-dev nasm)
# lintian checks the Debian package; the guide's firewall rule is tried with nft in
# network namespaces (ip netns); python3-pil and console-data's PC font draw the pictures
# of the screens (scripts/screenshots).
test_packages=(libgtest-dev libgmock-dev tmux telnet mandoc man-db clang
               libclang-rt-14-dev dosbox lintian nftables iproute2 python3-pil console-data)
# The benchmark counts the door's system calls with strace: GORS_BENCH=1 ./test
if [ "${GORS_BENCH:-0}" = 1 ]; then test_packages+=(strace); fi

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}

# The build's output goes to build/build.log, and is shown only when the build fails.
build_targets() {
  mkdir -p "$build"
  local log="$build/build.log" targets=()
  (($#)) && targets=(--target "$@")
  echo "Building into ${build#"$top"/}/ (output in ${log#"$top"/}) ..."
  if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$build" -j"$(nproc)" "${targets[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The build failed; its output is above and in $log" >&2
    exit 1
  fi
}
