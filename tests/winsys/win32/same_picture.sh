# same_picture A B: true when the PNG files A and B have the same size and at
# most one pixel in 200 differs (ImageMagick's identify and compare).
#
# For pictures drawn through OpenGL on both systems: the Linux build draws
# through OSMesa, the Windows build through Wine's opengl32 on Mesa's
# llvmpipe, and the two may fill an edge pixel differently, most of all
# where a column's stripes lie on its side. A view moved by a pixel, or a
# wrong colour, differs in far more pixels than that.
same_picture() {
    size_a=$(identify -format '%wx%h' "$1" 2>/dev/null) || return 1
    size_b=$(identify -format '%wx%h' "$2" 2>/dev/null) || return 1
    [ "$size_a" = "$size_b" ] || return 1
    # compare prints the count of differing pixels on standard error and
    # exits 1 when there are any.
    differ=$(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null)
    case "$differ" in '' | *[!0-9]*) return 1 ;; esac
    pixels=$((${size_a%x*} * ${size_a#*x}))
    [ $((differ * 200)) -le "$pixels" ]
}
