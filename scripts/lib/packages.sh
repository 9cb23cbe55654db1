# What the scripts share to install Debian's packages when something is
# missing. Source it, call need for each command or file, then install_needed.

needed_packages=()

# need WHAT PACKAGE...: notes the packages when WHAT is missing: a command
# on the PATH, or (when it begins with /) a file or a glob of files.
need() {
  local what="$1"
  shift
  if [[ "$what" == /* ]]; then
    compgen -G "$what" >/dev/null && return 0
  else
    command -v "$what" >/dev/null 2>&1 && return 0
  fi
  needed_packages+=("$@")
}

# install_needed: installs what need noted (as root, or through sudo).
install_needed() {
  [ "${#needed_packages[@]}" -gt 0 ] || return 0
  echo "installing: ${needed_packages[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${needed_packages[@]}" >/dev/null
  needed_packages=()
}
