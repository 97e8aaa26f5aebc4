#!/bin/sh
# Installs the JavaScript tests' npm packages (playwright-core, which drives the system's
# chromium and downloads no browser; typescript, which checks the extension client's
# declarations) into DIR, which holds package.json and package-lock.json: once, and again only
# when the lock changes.
set -eu
dir=$1
if cmp -s "$dir/package-lock.json" "$dir/node_modules/.installed-lock" 2>/dev/null; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "npm not found: ./run test installs Node.js and npm" >&2
  exit 1
fi
cd "$dir"
npm ci --no-audit --no-fund --loglevel=error
cp package-lock.json node_modules/.installed-lock
