# -b -v on a file too large to hold in memory: each setting's stream goes
# through a scratch file in TMPDIR, which is gone afterwards.
yes "a line of text that repeats, with a number: 12345" | head -c 17000000 > large
mkdir scratch
TMPDIR="$PWD/scratch" qp -bv large | sed -n '/^Messages/,$p'
listing
listing scratch
