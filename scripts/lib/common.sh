# Shared by the scripts: the project root and installing missing Debian packages.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# The Debian packages the build, the tests and the demo need.
tarrock_packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
                  libbenchmark-dev qt6-base-dev srecord xvfb cups-client ccache)
# The Windows stage: the mingw-w64 cross compiler (posix threads), GoogleTest's
# sources and wine to run the programs.
tarrock_windows_packages=(g++-mingw-w64-x86-64-posix googletest wine wine64)

# Installs those of the given packages that are missing (sudo only when not root).
ensure_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
