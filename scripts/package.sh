#!/usr/bin/env bash
# package.sh: builds the programs in Release form and makes the Debian package
# build-package/kt40518_<version>_<arch>.deb, its dependencies taken from the libraries it links.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DKT_TESTS=OFF -DKT_WERROR=ON
cd build-package
cpack -G DEB
ls -1 "$PWD"/kt40518_*.deb
