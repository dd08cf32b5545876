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
# -v adds the signed saving beside each size; the CSV records stay as they
# are.
qp -bv sample
# A file that grows: the messages say 0%, the -v table the growth.
gen_bytes 1000 3 > random
qp -b random
qp -bv random
qp -b --csv -v empty
listing
