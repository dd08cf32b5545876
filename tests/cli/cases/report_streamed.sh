# -b -v on a file too large to time in memory: it is streamed through a
# scratch file in TMPDIR, which is gone afterwards, and every round trip is
# still checked.
yes "a line of text that repeats, with a number: 12345" | head -c 17000000 > large
mkdir scratch
TMPDIR="$PWD/scratch" qp -bv large | sed -n '/^Round trip/p'
listing
listing scratch
