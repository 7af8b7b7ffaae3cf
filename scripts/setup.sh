#!/usr/bin/env bash
# Installs what building and testing vorn needs on a fresh Debian 12 machine (run as root).
# Idempotent: packages already present are not fetched again.
set -euo pipefail

apt_packages=(
  build-essential cmake ninja-build pkg-config
  libqpdf-dev qpdf zlib1g-dev
  libxml2-dev libicu-dev libfreetype-dev
  libgtest-dev libgmock-dev
  chromium
)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

python_tools=(pip "scikit-build-core>=0.8" "pybind11>=2.12" pytest)
if ! python3 -c "import scikit_build_core, pybind11, pytest" >/dev/null 2>&1; then
  echo "setup: installing Python build and test tools"
  python3 -m pip install -q --root-user-action=ignore --upgrade "${python_tools[@]}"
fi

# The package's own dependency, its dask and serve extras, the JUnit reader the tests use and
# the HTTP client the service's tests talk to it with.
python_packages=("tqdm>=4.60" "dask[dataframe]>=2023.1" "distributed>=2023.1" junitparser
  "starlette>=0.37" "uvicorn>=0.29" "prometheus-client>=0.17" "python-multipart>=0.0.13"
  "httpx>=0.25")
modules="tqdm, dask.dataframe, distributed, junitparser"
modules+=", starlette, uvicorn, prometheus_client, python_multipart, httpx"
if ! python3 -c "import $modules" >/dev/null 2>&1; then
  echo "setup: installing tqdm, dask, distributed, junitparser and the service's packages"
  python3 -m pip install -q --root-user-action=ignore "${python_packages[@]}"
fi
