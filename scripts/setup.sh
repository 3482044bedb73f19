#!/usr/bin/env bash
# Installs what building and testing KELP needs, when it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v tmux >/dev/null || need+=(tmux)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# The archive stand-ins (lsar/unar) and the archivers their tests make archives with.
for tool in unar:unar lsar:unar zip:zip arj:arj arc:arc lha:lhasa; do
  command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
done
if [ "${KELP_FUZZ_SETUP:-0}" = 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
