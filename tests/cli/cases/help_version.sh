qp --version
qp -V
qp --help > help.txt
head -n 1 help.txt
qp -x -h > /dev/null
qp -- --help
# The whole help, and the same options in it as in the manual page (apart
# from the manual's examples of bundling).
cat help.txt
opts() { grep -oE -- '(^|[ ,("])--?[a-zA-Z][a-z-]*' | sed 's/^[ ,("]//' | sort -u; }
sed 's/\\-/-/g' "$CLI_TESTS/../../cli/quillpack.1" | opts | grep -vxE -- '-dc|-ko' > manual-options
opts < help.txt > help-options
diff manual-options help-options && echo "help and manual name the same options"
