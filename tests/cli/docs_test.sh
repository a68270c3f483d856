#!/usr/bin/env bash
# The written documentation as its readers meet it: the man page's sections and wording, and the
# bash completion as bash runs it (registered with -o filenames; what _mivexctl offers for a
# table of command lines, the word being typed last).
#   docs_test.sh MAN_PAGE COMPLETION_FILE EXAMPLES_DIR
set -u
man_page=$1
. "$2" || exit 1
examples=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for section in NAME SYNOPSIS DESCRIPTION STEPS OPTIONS SETTINGS "EXIT STATUS" FILES "SEE ALSO"; do
    grep -q "^\.SH $section\$" "$man_page" || fail "the man page has no $section section"
done
grep -q "on a simulated base module$" "$man_page" && fail "the man page's NAME says 'on a simulated base module'"
grep -q "off for off" "$man_page" && fail "the man page says 'off for off'"
grep -q "ext 0x81 external clock input" "$man_page" || fail "the man page does not explain clock-source ext"

spec=$(complete -p mivexctl)
for part in "-o filenames" "-F _mivexctl"; do
    [[ $spec == *"$part"* ]] || fail "complete -p mivexctl gives '$spec', without '$part'"
done

# expect LINE WANTED...: every wanted word is offered for the last word of LINE ('' for a new word).
expect() {
    local line=$1
    shift
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _mivexctl
    local got=" ${COMPREPLY[*]} " want
    for want in "$@"; do
        [[ $got == *" $want "* ]] && continue
        fail "'$line' offers [${COMPREPLY[*]}], not '$want'"
    done
}

# refuse LINE WORD: WORD is not offered for LINE.
refuse() {
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _mivexctl
    [[ " ${COMPREPLY[*]} " == *" $2 "* ]] && fail "'$1' offers '$2'"
    return 0
}

expect "mivexctl s" set show save shell
expect "mivexctl set clock-so" clock-source
expect "mivexctl set clock-source " none gen0 gen1 ext
refuse "mivexctl set clock-source " set
expect "mivexctl set start-source c" ch0 ch1
expect "mivexctl set range 2 " --ch get
expect "mivexctl set range 2 --c" --ch
expect "mivexctl get range --ch " 0 1
expect "mivexctl --ba" --base --base-name
expect "mivexctl --base " mivexsim
expect "mivexctl --input-kind " 0 1 2
expect "mivexctl load $examples/fixed-r" "$examples/fixed-ranges.ini"
expect "mivexctl check $examples/broken.ini " ADC
expect "mivexctl diff $examples/attenuator.ini ADC $examples/amp" "$examples/amplifier.ini"
expect "mivexctl --params $examples/params-" "$examples/params-attenuator.txt"
expect "mivexctl --serial 7 describe " rate range

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "man page and bash completion: all cases pass"
