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
# -v adds speeds and checks each round trip (figures and spacing vary).
qp -bv sample | sed -E 's/[0-9]+\.[0-9]/N/g; s/ +/ /g'
qp -b --csv -v empty | sed -E 's/[0-9]+\.[0-9]/N/g'
listing
