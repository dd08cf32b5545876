# Damaged streams: each its own message, exit 1 and no output; other bytes
# than zero padding after the end too.
echo "hello world, hello world, hello world" > t
"$QUILLPACK" -c t > t.cmp
printf 'plain text, not a stream' > bad.cmp
head -c -1 t.cmp > trunc.cmp
printf '\000\004\075\210\031\213\137\002\376\001' > corrupt.cmp
: > empty.cmp
printf '\001' > short.cmp
printf '\000\007' > dict.cmp
for f in bad trunc corrupt empty short dict; do
    qp -d $f.cmp
    qp -t $f.cmp
done
listing
qp -d < bad.cmp
# An earlier file of the output's name stays as it was.
echo earlier > trunc
qp -d -f trunc.cmp
cat trunc

cat t.cmp > garbage.cmp
printf 'xyz' >> garbage.cmp
qp -d garbage.cmp
[ -e garbage ] || echo "garbage: no output"
qp -d --rm garbage.cmp
[ -e garbage.cmp ] && echo "garbage.cmp: kept"
qp -t garbage.cmp
qp -l garbage.cmp
listing
