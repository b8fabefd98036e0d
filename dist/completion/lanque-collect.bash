# bash completion for lanque-collect                                  -*- shell-script -*-

_lanque_collect() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            run | export | extract | enqueue | status)
                command=${words[i]}
                break
                ;;
        esac
    done

    case $prev in
        --folder)
            _filedir -d
            return
            ;;
        --keywords)
            _filedir
            return
            ;;
        --out)
            _filedir
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W 'csv jsonl' -- "$cur"))
            return
            ;;
        --database | --url | --keyword | --job | --lease-seconds | --pages | --search-threads | --article-threads | --threads | --passes | --account | \
            --secret | --order-number | --proxy-secret)
            return
            ;;
    esac

    local options
    case $command in
        run)
            options='--folder --keywords --job --lease-seconds --database --pages --search-threads --article-threads --threads --passes
                --account --secret --order-number --proxy-secret --rewrite --no-rewrite --rewrite-title
                --no-rewrite-title --translate --no-translate --proxy --no-proxy --translate-proxy
                --no-translate-proxy --shared-db --no-shared-db --save-txt --no-save-txt --any-site --no-any-site
                --help'
            ;;
        export)
            options='--folder --keyword --format --out --mark-published --all --database --help'
            ;;
        enqueue)
            if [[ $cur != -* ]]; then
                _filedir
                return
            fi
            options='--folder --job --pages --database --help'
            ;;
        status)
            options='--folder --job --json --database --help'
            ;;
        extract)
            if [[ $cur != -* ]]; then
                _filedir
                return
            fi
            options='--json --url --help'
            ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--help' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'run export extract enqueue status' -- "$cur"))
            fi
            return
            ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
} &&
    complete -F _lanque_collect lanque-collect

# ex: filetype=sh
