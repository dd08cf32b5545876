# Whatever stands at the output's name, nothing is written into it or
# through it without -f, and --rm keeps the input unless a new file of the
# tool's own took the name.  With -f the name itself is replaced, a link
# included, whatever it points to.  Only a name given with -o is written
# in place, when it leads to a character device or FIFO.
echo target > target
mkfifo fifo
# A loop device with nothing behind it: writing it fails, so a fault here
# cannot reach a real disk.
mknod blk b 7 1000
# A reader and writer of the FIFO for the life of the case, so that opening
# it never blocks; drain_fifo tells what was written into it.
exec 4<>fifo
drain_fifo() { echo "fifo got $(timeout 1 dd iflag=nonblock bs=64k count=1 <&4 2>/dev/null | wc -c) bytes"; }

# make KIND NAME: puts a thing of that kind at NAME.
make() {
    case $1 in
    file) echo old > "$2" ;;
    directory) mkdir "$2" ;;
    fifo) mkfifo "$2" && exec 5<>"$2" ;;  # held open, as for fifo
    link-to-file) ln -s target "$2" ;;
    link-to-null) ln -s /dev/null "$2" ;;
    link-to-fifo) ln -s fifo "$2" ;;
    link-to-block) ln -s blk "$2" ;;
    dangling-link) ln -s nowhere "$2" ;;
    esac
}
# What NAME is now; a regular file is shown by its data.
what() {
    local type
    type=$(stat -c %F "$1" 2>/dev/null || echo missing)
    case $type in
    "regular file") echo "$1: file holding '$("$QUILLPACK" -dc "$1" 2>/dev/null || cat "$1")'" ;;
    "symbolic link") echo "$1: link to $(readlink "$1")" ;;
    *) echo "$1: $type" ;;
    esac
}

for kind in file directory fifo link-to-file link-to-null link-to-fifo link-to-block dangling-link; do
    for force in "" -f; do
        rm -rf notes notes.cmp
        echo notes > notes
        make $kind notes.cmp
        echo "-- $kind at notes.cmp"
        qp $force --rm notes
        what notes.cmp
        [ -e notes ] && echo "notes kept" || echo "notes removed"
        exec 5>&-
    done
done
drain_fifo
cat target
rm -rf notes notes.cmp

# Named with -o: a character device or FIFO is written, never replaced, and
# the input is kept; a directory is named as one.
echo notes > notes
qp --rm -o /dev/null notes
"$QUILLPACK" -c notes > notes.cmp
qp -d --rm -o /dev/null notes.cmp
qp --rm -o fifo notes
drain_fifo
qp -f -o fifo notes
drain_fifo
ln -s fifo to-fifo
qp -o to-fifo notes
drain_fifo
what to-fifo
qp -o blk notes
what blk
ln -s blk to-block
qp -f -o to-block notes
what to-block
mkdir folder
qp -o folder notes
qp -f -o folder notes
qp -d -o folder notes.cmp
ls -A folder
# /dev/stdout is standard output, whatever that is: a pipe, or a file,
# which -f does not make the tool replace /dev/stdout with.
qp --rm -o /dev/stdout notes | "$QUILLPACK" -dc
qp -f --rm -o /dev/stdout notes > out.cmp
"$QUILLPACK" -dc out.cmp
[ -L /dev/stdout ] && echo "/dev/stdout is still a link"
rm -f out.cmp notes.cmp to-block
listing
