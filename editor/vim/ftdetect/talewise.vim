" A story's paragraph: a .txt file in a folder that holds main.adv. It is
" set over the plain "text" type that *.txt files get first.
autocmd BufRead,BufNewFile *.txt if filereadable(expand('<afile>:p:h') . '/main.adv') | set filetype=talewise | endif
