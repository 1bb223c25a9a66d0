# bash completion for ladder-odds                         -*- shell-script -*-

_ladder_odds()
{
	local cur prev
	cur=${COMP_WORDS[COMP_CWORD]}
	prev=${COMP_WORDS[COMP_CWORD - 1]}

	case $prev in
	-f | --from | -n | --count | -j | --threads)
		return
		;;
	--kernel)
		COMPREPLY=($(compgen -W 'portable avx2 avx512' -- "$cur"))
		return
		;;
	--svg)
		COMPREPLY=($(compgen -f -- "$cur"))
		compopt -o filenames 2>/dev/null
		return
		;;
	esac

	if [[ $cur == -* ]]; then
		COMPREPLY=($(compgen -W '-f --from -n --count -j --threads --csv --svg
			--kernel -h --help -V --version' -- "$cur"))
	fi
}
complete -F _ladder_odds ladder-odds
