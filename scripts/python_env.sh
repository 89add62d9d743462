# Sourced by the other scripts: chooses the Python they build against and install into.
# A Python that its system manages (PEP 668: Debian's and Ubuntu's /usr/bin/python3) refuses pip
# installs, so the scripts then make and use a virtual environment of this checkout's own, .venv/,
# by putting its bin/ first on PATH. Any other Python (a virtual environment already active, pyenv,
# conda, a user's own build) is used as it is.
quarl_checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quarl_venv="$quarl_checkout/.venv"
if [ -x "$quarl_venv/bin/python" ]; then
  export PATH="$quarl_venv/bin:$PATH"
elif python3 - <<'PY'
import os, sys, sysconfig
in_venv = sys.prefix != sys.base_prefix
managed = os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED"))
sys.exit(0 if managed and not in_venv else 1)
PY
then
  echo "== $(command -v python3) is managed by the system (PEP 668): making and using the virtual environment .venv/ of this checkout"
  if ! python3 -c "import ensurepip" 2>/dev/null; then
    quarl_sudo=$([ "$(id -u)" -eq 0 ] && echo "" || echo sudo)
    $quarl_sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $quarl_sudo apt-get install -y -qq python3-venv python3-dev >/dev/null
  fi
  python3 -m venv "$quarl_venv"
  export PATH="$quarl_venv/bin:$PATH"
fi
