#!/usr/bin/env bash
# Builds the release: the Windows host at the given version, then the per-user MSI holding it
# (and the machine-wide one beside it with --per-machine), each signed when a certificate is
# given, and the extension's client as an npm tarball at the same version. ./run package calls
# this; the tests call it too.
#
#   packaging/package.sh [--version X.Y.Z] [--sign CERT.pfx [--password-file FILE]
#                        [--timestamp URL]] [--per-machine] [--exe EXE | --build-dir DIR]
#                        [--out DIR] [ID...]
#
#   ID...            the extension id(s) the host is for; without any, the sample extension's
#                    (extension/), whose id follows from the key in its manifest
#   --version        the exe's version resource, the MSI's ProductVersion and the npm package's
#                    version (default: the VERSION file's)
#   --sign           Authenticode-sign the exe (before it is staged) and the MSI, SHA-256, with
#                    osslsigncode; the certificate's password comes from the environment
#                    variable NOVRA_SIGN_PASSWORD or from the first line of --password-file
#   --timestamp      an RFC 3161 time-stamping server, so the signatures outlive the certificate
#   --per-machine    also the machine-wide MSI (novra-overlay-machine-X.Y.Z.msi), for
#                    administrators: Program Files and HKEY_LOCAL_MACHINE, from the same stage
#   --exe            package this exe as it is, instead of building one
#   --build-dir      the Windows build to make the exe in (default build/windows)
#   --out            where the package goes (default build/package): the MSI, the client's npm
#                    tarball, stage/ with the exe, its manifest and the registration scripts,
#                    symbols/ with the exe's symbol file
#
# Nothing reaches --out unless every step succeeded: the package is put together in a
# temporary folder beside it and moved into place at the end. The certificate and its password
# are checked before anything is built. The password is never put on a command line (it would
# show in the process list) and never printed: tools read it from a private file outside the
# build tree, removed on every way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

die() {
  printf 'package: %s\n' "$*" >&2
  exit 1
}
usage() {
  echo "usage: ./run package [--version X.Y.Z] [--sign CERT.pfx [--password-file FILE]" \
    "[--timestamp URL]] [--per-machine] [EXTENSION_ID...]" >&2
  exit 2
}
log() { printf '==> %s\n' "$*"; }

version=$(head -n 1 "$root/VERSION") cert="" password_file="" timestamp="" exe="" build_dir="$root/build/windows"
out="$root/build/package"
per_machine=OFF
ids=()
while [ $# -gt 0 ]; do
  case "$1" in
    --version | --sign | --password-file | --timestamp | --exe | --build-dir | --out)
      [ $# -ge 2 ] || usage
      case "$1" in
        --version) version=$2 ;;
        --sign) cert=$2 ;;
        --password-file) password_file=$2 ;;
        --timestamp) timestamp=$2 ;;
        --exe) exe=$2 ;;
        --build-dir) build_dir=$2 ;;
        --out) out=$2 ;;
      esac
      shift 2
      ;;
    --per-machine)
      per_machine=ON
      shift
      ;;
    -*) usage ;;
    *)
      ids+=("$1")
      shift
      ;;
  esac
done
sample_id=""
if [ ${#ids[@]} -eq 0 ]; then
  sample_id=$(python3 "$root/packaging/extension_id.py") || die "no id given, and none for the sample"
  ids=("$sample_id")
fi
build_dir=$(realpath -m "$build_dir")
out=$(realpath -m "$out")
if [ -z "$cert" ] && { [ -n "$password_file" ] || [ -n "$timestamp" ]; }; then
  die "--password-file and --timestamp go with --sign CERT.pfx"
fi

secrets=$(mktemp -d "${TMPDIR:-/tmp}/novra-sign.XXXXXX")
work=""
cleanup() {
  rm -rf "$secrets"
  if [ -n "$work" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The certificate: readable, opened by the password, holding a key. Checked before any build.
passfile="$secrets/password"
signer=""
if [ -n "$cert" ]; then
  [ -f "$cert" ] && [ -r "$cert" ] || die "cannot read the certificate $cert"
  if [ -n "$password_file" ]; then
    [ -f "$password_file" ] && [ -r "$password_file" ] || die "cannot read the password file $password_file"
    password=""
    IFS= read -r password <"$password_file" || [ -n "$password" ] ||
      die "the password file $password_file is empty"
    # A file saved on Windows ends its line with CR LF.
    password=${password%$'\r'}
  elif [ -n "${NOVRA_SIGN_PASSWORD+set}" ]; then
    password=$NOVRA_SIGN_PASSWORD
  else
    die "no password for $cert: set NOVRA_SIGN_PASSWORD or give --password-file FILE"
  fi
  # printf is a shell builtin: the password is on no process's command line.
  (umask 077 && printf '%s' "$password" >"$passfile")
  unset password
  # Certificates exported by older tools use ciphers OpenSSL 3 keeps in its legacy provider.
  pkcs12() {
    local result status=0
    result=$(openssl pkcs12 -in "$cert" -passin "file:$passfile" "$@" 2>&1) || status=$?
    if [ $status -ne 0 ] && [[ $result == *unsupported* ]]; then
      status=0
      result=$(openssl pkcs12 -legacy -in "$cert" -passin "file:$passfile" "$@" 2>&1) || status=$?
    fi
    printf '%s' "$result"
    return $status
  }
  if ! opened=$(pkcs12 -nocerts -nodes); then
    case "$opened" in
      *"invalid password"* | *"mac verify failure"*) die "the password does not open $cert" ;;
      *) die "$cert is not a PKCS#12 (.pfx) certificate file" ;;
    esac
  fi
  case "$opened" in
    *"PRIVATE KEY"*) ;;
    *) die "$cert holds no private key to sign with" ;;
  esac
  unset opened
  signer=$(pkcs12 -nokeys -clcerts | openssl x509 -noout -subject -nameopt oneline 2>/dev/null) ||
    die "$cert holds no certificate to sign with"
  signer=${signer#subject=}
  signer=${signer# }
fi

sign() {
  local in=$1 signed=$2
  local args=(sign -pkcs12 "$cert" -readpass "$passfile" -h sha256 -n "NOVRA Overlay"
    -in "$in" -out "$signed")
  [ -z "$timestamp" ] || args+=(-ts "$timestamp")
  osslsigncode "${args[@]}" >/dev/null || die "signing $(basename "$in") failed"
}

if [ -z "$exe" ]; then
  log "configure and build: Windows host $version"
  (cd "$root" && cmake --preset windows -B "$build_dir" -DNOVRA_VERSION="$version" >/dev/null)
  cmake --build "$build_dir" --target novra-overlay -j "$(nproc 2>/dev/null || echo 2)"
  exe="$build_dir/novra-overlay.exe"
fi
[ -f "$exe" ] || die "no host at $exe"
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
# The MSI is meant to carry the exe's own version; an exe given with --exe may carry another.
exe_version=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null |
  sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *[0-9]*.*/\1.\2.\3/p' | head -n 1) || true
if [ "$exe_version" != "$version" ]; then
  printf 'package: warning: %s carries version %s, the MSI will say %s\n' "$exe" \
    "${exe_version:-(none)}" "$version" >&2
fi

# The package is put together beside --out, so the last step is a rename.
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -d "$out/stage" ]; then
  die "$out holds something other than a package: not replacing it"
fi
out_parent=$(dirname "$out")
mkdir -p "$out_parent"
work=$(mktemp -d "$out_parent/.package.XXXXXX")
mkdir "$work/host" "$work/result"

if [ -n "$cert" ]; then
  log "signing the host"
  sign "$exe" "$work/host/novra-overlay.exe"
else
  cp "$exe" "$work/host/novra-overlay.exe"
fi

ids_setting=$(IFS=,; echo "${ids[*]}")
log "package $version for: $ids_setting"
cmake -S "$root/packaging" -B "$work/build" -DNOVRA_EXTENSION_IDS="$ids_setting" \
  -DNOVRA_VERSION="$version" -DNOVRA_HOST_EXE="$work/host/novra-overlay.exe" \
  -DNOVRA_PER_MACHINE="$per_machine" >/dev/null
cmake --build "$work/build"
msi_name="novra-overlay-$version.msi"
if [ -n "$cert" ]; then
  log "signing the MSI"
  sign "$work/build/$msi_name" "$work/result/$msi_name"
else
  cp "$work/build/$msi_name" "$work/result/$msi_name"
fi
# With --per-machine, the machine-wide MSI beside it, from the same stage, signed the same way.
machine_msi=""
if [ "$per_machine" = ON ]; then
  machine_msi="novra-overlay-machine-$version.msi"
  if [ -n "$cert" ]; then
    log "signing the machine-wide MSI"
    sign "$work/build/$machine_msi" "$work/result/$machine_msi"
  else
    cp "$work/build/$machine_msi" "$work/result/$machine_msi"
  fi
fi
cp -R "$work/build/stage" "$work/result/stage"
log "npm package of the extension client $version"
tarball=$(python3 "$root/packaging/client_package.py" "$version" "$work/result") ||
  die "the extension client could not be packed"
tarball=$(basename "$tarball")
# The symbols of the exe that was packaged; its debug link names this file.
if [ -f "$exe.debug" ]; then
  mkdir "$work/result/symbols"
  cp "$exe.debug" "$work/result/symbols/"
fi

rm -rf "$out"
mv "$work/result" "$out"

exe_size=$(stat -c %s "$out/stage/novra-overlay.exe")
log "host exe: $exe_size bytes as shipped ($(awk -v b="$exe_size" 'BEGIN { printf "%.2f", b / 1048576 }') MiB)"
if [ -f "$out/symbols/novra-overlay.exe.debug" ]; then
  log "symbols: $out/symbols/novra-overlay.exe.debug," \
    "$(stat -c %s "$out/symbols/novra-overlay.exe.debug") bytes"
fi
log "MSI: $out/$msi_name, $(stat -c %s "$out/$msi_name") bytes; staged files in $out/stage/"
if [ -n "$machine_msi" ]; then
  log "machine-wide MSI: $out/$machine_msi, $(stat -c %s "$out/$machine_msi") bytes"
fi
log "extension client: $out/$tarball, $(stat -c %s "$out/$tarball") bytes (npm install $out/$tarball)"
msis="the MSI"
[ -z "$machine_msi" ] || msis="both MSIs"
if [ -n "$cert" ]; then
  if [ -n "$timestamp" ]; then
    log "signed: the exe and $msis, SHA-256, by $signer, time-stamped by $timestamp"
  else
    log "signed: the exe and $msis, SHA-256, by $signer, not time-stamped"
  fi
else
  log "unsigned: the exe and $msis carry no signature (sign with --sign CERT.pfx)"
fi
if [ -n "$sample_id" ]; then
  log "for the sample extension only (extension/), id $sample_id: give your extension's id(s)" \
    "to package for it"
fi
