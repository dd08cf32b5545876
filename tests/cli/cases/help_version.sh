qp --version
qp -V
qp --help > help.txt
head -n 1 help.txt
qp -x -h > /dev/null
qp -- --help
