# Existing outputs are never overwritten without -f, the input's own file
# never, and a link in the way is replaced rather than followed.
echo new > a
echo old > a.cmp
qp a
cat a.cmp
qp -f a
qp -dc a.cmp

qp -o a a
ln a hard
qp -f -o hard a
ln -s a soft
qp -f -o soft a
qp -c a >> a
qp -d -f -o a.cmp a.cmp
cat a

echo target > target
ln -s target b.cmp
echo b > b
qp b
qp -f b
[ -L b.cmp ] && echo "b.cmp is still a link" || echo "b.cmp is a file"
cat target

ln -s nowhere c.cmp
echo c > c
qp c
qp -f c
[ -e nowhere ] && echo "the link was followed"

# A link to the input itself at the output name: replaced, the input kept.
echo e > e
ln -s e e.cmp
qp e
qp -f e
[ -L e.cmp ] && echo "e.cmp is still a link" || echo "e.cmp is a file"
cat e
qp -dc e.cmp

mkdir d.cmp
echo d > d
qp d
qp -f d

qp -o missing-folder/x a
qp -o /dev/null a
listing
