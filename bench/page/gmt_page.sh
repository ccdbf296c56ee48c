#!/usr/bin/env bash
# The printed page of the map made by GMT 6, for process_bench to time against orvane-render
# --paper A4 as it draws by default: the same grid, print palettes, coast, borders and layout,
# drawn by grdimage (coloured and shaded, resampled to the page's dpi), plot, basemap (graticule,
# frame and scale bar), colorbar (a box a layer) and text on a PostScript page, then turned into a
# PDF or PNG file by psconvert (Ghostscript).
#
#   gmt_page.sh prepare FOLDER        once: GMT's settings and the Japanese font, in FOLDER/gmt
#   gmt_page.sh page FOLDER OUT.pdf   the page (timed): OUT.pdf, or OUT.png at the page's dpi
#
# FOLDER holds what process_bench writes from the program's own data: grid.tif (the heights in
# EPSG:3857 metres), heights.cpt, land-bar.cpt and sea-bar.cpt (the palettes, a layer or an entry
# a slice), borders.txt, coast.txt and countries.txt (the prefecture borders, the coast and the
# borders between countries in longitude and latitude), longitudes.txt and latitudes.txt (the
# graticule's lines and labels) and page.sh (where everything lies on the paper, in cm from its
# lower-left corner). Needs gmt (Debian: gmt, gmt-common), ghostscript and a Japanese TrueType
# font (fonts-droid-fallback, which ghostscript brings, will do).
# shellcheck disable=SC2154 # the positions and sizes come from page.sh
set -euo pipefail

# GMT's own text is drawn in its PostScript fonts; Japanese text in a CID font that ghostscript
# takes from a TrueType file through a cidfmap, with the UTF-8 text as it is (font 39, the first
# font past GMT's standard ones; labels switch to it with @%39%).
prepare() {
    local folder=$1
    local settings=$folder/gmt
    mkdir -p "$settings"
    local font
    font=/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf
    [[ -f $font ]] || font=$(fc-list -f '%{file}\n' ':lang=ja:fontformat=TrueType' 2>/dev/null | head -n 1 || true)
    [[ -f $font ]] || { echo "no Japanese TrueType font found" >&2; exit 1; }
    echo 'GothicBBB-Medium--UniJIS-UTF8-H 0.700 1' >"$settings/PSL_custom_fonts.txt"
    echo "/GothicBBB-Medium << /FileType /TrueType /Path ($font) /SubfontID 0 /CSI [(Japan1) 6] >> ;" \
        >"$settings/cidfmap"

    # shellcheck source=/dev/null
    source "$folder/page.sh"
    rm -f "$settings/gmt.conf"
    (
        cd "$settings"
        GMT_USERDIR=$settings gmt set GMT_HISTORY false PS_MEDIA "$paper" PS_CHAR_ENCODING Standard+ \
            PROJ_ELLIPSOID Sphere MAP_ORIGIN_X 0 MAP_ORIGIN_Y 0 MAP_FRAME_TYPE plain \
            MAP_FRAME_PEN "${frame_pen}p" MAP_TICK_PEN_PRIMARY "${tick_pen}p" \
            MAP_TICK_LENGTH_PRIMARY "${tick_length}p" MAP_ANNOT_OFFSET_PRIMARY "${annot_offset}p" \
            MAP_GRID_PEN_PRIMARY "${grid_pen}p,32/32/32@33" MAP_LABEL_OFFSET "${annot_offset}p" \
            MAP_SCALE_HEIGHT "${scale_height}p" FONT_ANNOT_PRIMARY "${text_size}p,Helvetica" \
            FONT_LABEL "${text_size}p,Helvetica" COLOR_NAN white
    )
    gmt --version >"$settings/version"
}

page() {
    local folder=$1 out=$2
    local format
    case ${out,,} in
        *.pdf) format=f ;;
        *.png) format=g ;;
        *) echo "$out: neither .pdf nor .png" >&2; exit 2 ;;
    esac
    # shellcheck source=/dev/null
    source "$folder/page.sh"
    export GMT_USERDIR=$folder/gmt
    local ps=${out%.*}.ps directory=. name=${out##*/}
    [[ $out == */* ]] && directory=${out%/*}
    name=${name%.*}
    local map="-Xa${map_x}c -Ya${map_y}c"
    local geographic="-R$region -JM${map_width}c"
    local cjk=@%39% version
    read -r version <"$GMT_USERDIR/version"

    # shellcheck disable=SC2086
    {
        gmt grdimage "$folder/grid.tif" -C"$folder/heights.cpt" -I+a315+nt0.6 -E"$dpi" \
            -JX"${map_width}c/${map_height}c" $map -P -K
        gmt psxy "$folder/coast.txt" $geographic -W"${border_pen}p,$coast_colour" $map -O -K
        gmt psxy "$folder/countries.txt" $geographic -W"${border_pen}p,$country_colour" $map -O -K
        gmt psxy "$folder/borders.txt" $geographic -W"${border_pen}p,$border_colour" $map -O -K
        gmt psbasemap $geographic -Bxc"$folder/longitudes.txt" -Byc"$folder/latitudes.txt" -BWSEN \
            -Lx"${scale_x}c/${scale_y}c+jBL+c${scale_latitude}+w${scale_km}k+f+u+l${cjk}縮尺 約@%%${scale_ratio} (${cjk}北緯@%%${scale_latitude}@.${cjk}において@%%)" \
            --MAP_LABEL_OFFSET="${scale_label_offset}p" $map -O -K
        # shellcheck disable=SC2086 # the bars' options: -L (a box a layer) or their annotations
        gmt psscale -C"$folder/land-bar.cpt" -Dx"${bar_x}c/${land_bar_y}c+w${bar_width}c/${bar_height}c+h+jTL" \
            $land_bar --MAP_FRAME_PEN="${bar_pen}p" --FONT_ANNOT_PRIMARY="${tick_size}p,Helvetica" -O -K
        # shellcheck disable=SC2086
        gmt psscale -C"$folder/sea-bar.cpt" -Dx"${bar_x}c/${sea_bar_y}c+w${bar_width}c/${bar_height}c+h+jTL" \
            $sea_bar --MAP_FRAME_PEN="${bar_pen}p" --FONT_ANNOT_PRIMARY="${tick_size}p,Helvetica" -O -K
        gmt pstext -R0/"$paper_width"/0/"$paper_height" -JX"${paper_width}c/${paper_height}c" -F+f+j -N -O <<EOF
$title_x $title_y ${title_size}p,39 CM $title
$bar_x $land_heading_y ${heading_size}p,Helvetica TL ${cjk}標高@%% (m)
$bar_x $sea_heading_y ${heading_size}p,Helvetica TL ${cjk}水深@%% (m)
$bar_x $shading_y ${tick_size}p,Helvetica TL ${cjk}陰影あり@%%: ${cjk}光源 方位@%% 315@.${cjk}・高度@%% 45@.
$credits_x $credits_y ${credits_size}p,Helvetica,64/64/64 BL ${cjk}標高@%%: JapanMap.dat${cjk}　陸地・国境@%%: Natural Earth${cjk}　湖沼@%%: GSHHG  GMT $version
EOF
    } >"$ps"
    gmt psconvert "$ps" -T"$format" -E"$dpi" -C-I"$GMT_USERDIR" -D"$directory" -F"$name" -Z
}

case ${1:-} in
    prepare) prepare "$2" ;;
    page) page "$2" "$3" ;;
    *) echo "usage: $0 prepare FOLDER | page FOLDER OUT.pdf|OUT.png" >&2; exit 2 ;;
esac
