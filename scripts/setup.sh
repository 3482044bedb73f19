#!/usr/bin/env bash
# Installs what KELP needs when it is missing, for one purpose:
#   setup.sh build   building and running (cmake, ninja, g++)
#   setup.sh test    that, and what the tests use
#   setup.sh bench   that, and what the benchmarks use
# One "need PACKAGE COMMAND-OR-FILE" line a package.
set -euo pipefail
purpose=${1:-build}
case "$purpose" in build | test | bench) ;; *) echo "usage: setup.sh build|test|bench" >&2; exit 2 ;; esac

missing=()
need() {
  if [[ $2 == /* ]]; then
    [ -e "$2" ] || missing+=("$1")
  else
    command -v "$2" >/dev/null || missing+=("$1")
  fi
}

need cmake cmake
need ninja-build ninja
need g++ g++
# Archive viewing: the stand-ins list and print members with lsar and unar,
# and read lsar's JSON listing with jq.
need unar unar
need jq jq

if [ "$purpose" = test ]; then
  need libgtest-dev /usr/include/gtest/gtest.h
  need tmux tmux
  need man-db man
  need git git  # the colour tests page git log through KELP
  # The stand-ins' tests make their archives with these.
  need zip zip
  need arj arj
  need arc arc
  need lhasa lha
fi

if [ "$purpose" = bench ]; then
  need libbenchmark-dev /usr/include/benchmark/benchmark.h
  need libgtest-dev /usr/include/gtest/gtest.h  # the build's kelp-headless comes with the tests
  need python3 python3
  need less less  # the pagers the terminal figures are measured against
  need most most
fi

if [ "${KELP_FUZZ_SETUP:-0}" = 1 ]; then
  need clang clang++
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
