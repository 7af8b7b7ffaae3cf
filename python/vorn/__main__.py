import sys

from vorn.cli import main

# The command line's worker processes start by importing this module again under another
# name; only the process that was started as `python -m vorn` runs the command.
if __name__ == "__main__":
    sys.exit(main())
