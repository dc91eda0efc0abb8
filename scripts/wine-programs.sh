# Where Debian's Wine keeps its 64-bit loader and its server. Sourced by the
# scripts that run Windows programs (scripts/wine-run.sh) and by those that
# check first that they can (scripts/host-tools.sh). Sets wine_loader and
# wine_server to the programs' paths, or to nothing where one is missing.

if [ -x /usr/lib/wine/wine64 ]; then
    wine_loader=/usr/lib/wine/wine64
else
    wine_loader=$(command -v wine64 || command -v wine || true)
fi

wine_server=$(command -v wineserver || true)
if [ -z "${wine_server}" ] && [ -x /usr/lib/wine/wineserver64 ]; then
    wine_server=/usr/lib/wine/wineserver64
fi
