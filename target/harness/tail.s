; Linked right after the decrunchers: marks where their code and tables
; end, for the guard checks (guard.s).
        .export after_decrunchers_code, after_decrunchers_bss
        .code
after_decrunchers_code:
        .bss
after_decrunchers_bss:
