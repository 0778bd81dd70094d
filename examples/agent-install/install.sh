#!/bin/sh
# What an installer does to drive the dialog of this folder: it appends one JSON command a line
# to install-progress.jsonl, which the dialog follows (its "updates" key). Start the dialog in
# this folder first, then this script from the same folder; the dialog reads only what is
# appended after it started.
set -eu
say() { printf '%s\n' "$1" >> install-progress.jsonl; }

say '{"status": "Downloading the package (1 of 3)"}'
sleep 2
say '{"status": "Installing the service (2 of 3)"}'
sleep 2
say '{"status": "Starting the service (3 of 3)"}'
sleep 2
say '{"title": "VORQ Agent installed", "status": "Done: the agent is running"}'
sleep 3
say '{"end": true}'
