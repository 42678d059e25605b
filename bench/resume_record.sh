#!/bin/sh
# The resume record of a job of 100,000 tiny files beside one of 10,000 (Google Benchmark, see
# resume_record.cpp): its save, its load and its encoding, with the record's bytes written in
# one piece as the floor under the save. "per_file" near equal at both sizes: the work grows
# with the files. The files go under TMPDIR (default /tmp).
#   bench/resume_record.sh [BUILD_DIR]   (a tree configured with -DQ_BENCH=ON; default build-bench)
set -eu
. "$(dirname "$0")/lib.sh"
bench_build bench_resume
"$build/bench/bench_resume"
