" The paragraph script: commands introduced by "^", their operands, and the
" ends of conditional sections ("~" after a visit test, "@" after a value
" test). Everything else is the text the reader sees.
if exists('b:current_syntax')
  finish
endif

" Ways on: jump, value jump, choice (a count, then a paragraph per option),
" end, pause, clear screen.
syntax match talewiseFlow /\^j\d\{3}/
syntax match talewiseFlow /\^r\d\{6}/
syntax match talewiseFlow /\^s\d\(\d\{3}\)*/
syntax match talewiseFlow /\^[ewc]/
" Conditional sections: visit tests, and value tests against a number or
" another value; and where they end.
syntax match talewiseTest /\^[123d]/
syntax match talewiseTest /\^[V<>]\d\{9}/
syntax match talewiseTest /\^[!()]\d\{12}/
syntax match talewiseSectionEnd /[~@]/
" Values: show a name, a value or a value's name; roll the die; change a
" value by a number or by another value.
syntax match talewiseValue /\^n\d\{3}/
syntax match talewiseValue /\^v\d\{6}/
syntax match talewiseValue /\^f\d\{3}/
syntax match talewiseValue /\^6/
syntax match talewiseValue /\^m[ars]\d\{9}/
syntax match talewiseValue /\^[Mt][ars]\d\{12}/
" "^$" and a digit write "^", "~" or "@" into the text.
syntax match talewiseEscape /\^\$[123]/
" A "^" that starts no command the player knows ("^~" and "^@" end a
" section, as "~" and "@" do).
syntax match talewiseUnknown /\^\([jrsewc123dV<>!()nvf6mMt$~@]\)\@!/

highlight default link talewiseFlow Statement
highlight default link talewiseTest Conditional
highlight default link talewiseSectionEnd Delimiter
highlight default link talewiseValue Identifier
highlight default link talewiseEscape SpecialChar
highlight default link talewiseUnknown Error

let b:current_syntax = 'talewise'
