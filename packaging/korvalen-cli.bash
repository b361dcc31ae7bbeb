# bash completion for korvalen-cli

_korvalen_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        scan | length | build | help)
            command=${words[i]}
            break
            ;;
        esac
    done

    case $prev in
    -k | --kinds)
        # Complete the last kind of a comma-separated list.
        local done_kinds=${cur%"${cur##*,}"}
        local kind
        COMPREPLY=()
        for kind in mpeg wav wma mid cda; do
            [[ ,$done_kinds == *,$kind,* ]] && continue
            [[ $done_kinds$kind == "$cur"* ]] && COMPREPLY+=("$done_kinds$kind")
        done
        compopt -o nospace
        return
        ;;
    -o | --output)
        [[ $command == build ]] && _filedir m3u || _filedir
        return
        ;;
    -l | --list | -u | --update)
        _filedir
        return
        ;;
    --copy-to)
        _filedir -d
        return
        ;;
    --size)
        COMPREPLY=($(compgen -W 'free' -- "$cur"))
        return
        ;;
    -n | --count | -t | --time | -s | --seed | --fresh)
        return
        ;;
    --fit)
        COMPREPLY=($(compgen -W 'exact under' -- "$cur"))
        return
        ;;
    --spread)
        # folder or artist, optionally followed by :N (places apart)
        COMPREPLY=($(compgen -W 'folder artist folder: artist:' -- "$cur"))
        [[ ${COMPREPLY[0]-} == *: ]] && compopt -o nospace
        return
        ;;
    --format)
        COMPREPLY=($(compgen -W 'm3u extm3u m3u8 pls xspf' -- "$cur"))
        return
        ;;
    esac

    case $command in
    "")
        COMPREPLY=($(compgen -W 'scan length build help --help' -- "$cur"))
        ;;
    help)
        COMPREPLY=($(compgen -W 'scan length build' -- "$cur"))
        ;;
    scan)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--kinds --output --update --help' -- "$cur"))
        else
            _filedir -d
        fi
        ;;
    length)
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help' -- "$cur"))
        else
            _filedir '@(mp[123]|wav|wma|mid|cda)'
        fi
        ;;
    build)
        COMPREPLY=($(compgen -W '--count --time --size --list --seed --output --fit --spread
            --fresh --length-cache --format --relative --copy-to --flat --help' -- "$cur"))
        ;;
    esac
} &&
    complete -F _korvalen_cli korvalen-cli
