# The output keeps the input's permission bits (without set-user-ID) and
# timestamps; output made from standard input follows the umask.
umask 022
echo data > m
chmod 4751 m
touch -a -d @1100000000 m
touch -m -d @1000000000 m
qp m
stat -c '%a %X %Y' m.cmp
mv m m.orig
qp -d m.cmp
stat -c '%a %X %Y' m
qp -o piped.cmp < m.orig
stat -c '%a' piped.cmp
umask 077
qp -d -o piped < piped.cmp
stat -c '%a' piped
