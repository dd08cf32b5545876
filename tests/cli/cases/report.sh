# The six-way report (-b) and its CSV form, on small fixtures.
: > empty
qp -b empty
qp -b --csv empty
qp -b missing
qp -b --csv missing
mkdir folder
qp -b folder
cp "$SAMPLES/about-quillpack.txt" 'a, "quoted" name'
qp -b --csv 'a, "quoted" name' empty
cp "$SAMPLES/about-quillpack.txt" sample
qp --report sample missing
# -v adds the signed saving beside each size, speeds and a check of each
# round trip (the speeds and their spacing vary).
speeds_vary() { sed -E '/MB\/s/,$ { s/[0-9]+\.[0-9]/N/g; s/ +/ /g; }'; }
qp -bv sample | speeds_vary
# A file that grows: the messages say 0%, the -v table the growth.
gen_bytes 1000 3 > random
qp -b random
qp -bv random | speeds_vary
qp -b --csv -v empty | sed -E 's/[0-9]+\.[0-9]/N/g'
listing
