# bash completion for ladder-replay                       -*- shell-script -*-

_ladder_replay()
{
	local cur=${COMP_WORDS[COMP_CWORD]}
	if [[ $cur == -* ]]; then
		COMPREPLY=($(compgen -W '-u --utf8 -h --help -V --version' -- "$cur"))
	elif [[ -z $cur ]]; then
		# The current second is the time most worth replaying.
		COMPREPLY=("@$(date +%s)")
	fi
}
complete -F _ladder_replay ladder-replay
