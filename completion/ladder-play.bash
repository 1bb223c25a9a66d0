# bash completion for ladder-play                         -*- shell-script -*-

_ladder_play()
{
	local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
	case $prev in
	-n | --names-from | -O | --outcomes-from | --reveal | --withdraw | --reveals)
		COMPREPLY=($(compgen -f -- "$cur"))
		return
		;;
	--at)
		# The current second is the time most worth giving.
		[[ -z $cur ]] && COMPREPLY=("@$(date +%s)")
		return
		;;
	-o | --outcome | -r | --rows | -w | --word | --commit | --round | --silent | --deadline)
		return
		;;
	esac
	case $cur in
	--names-from=* | --outcomes-from=* | --reveal=* | --withdraw=* | --reveals=*)
		COMPREPLY=($(compgen -f -- "${cur#*=}"))
		;;
	--color=*)
		COMPREPLY=($(compgen -W 'auto always never' -- "${cur#*=}"))
		;;
	-*)
		COMPREPLY=($(compgen -W '-o --outcome -O --outcomes-from --winners --order --shuffle -n --names-from -r --rows -f --fair
			--at --odds -a --all --no-animate --ascii --color --json
			-w --word --words --commit --reveal --withdraw --reveals --round --silent --deadline -h --help -V --version' -- "$cur"))
		;;
	esac
}
complete -F _ladder_play ladder-play
