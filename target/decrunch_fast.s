; Tarnvolde in-memory decruncher for the 6502, fast form: tv_decrunch_fast
; with its zero-page words tvf_src, tvf_end, tvf_dst and tvf_dst_end
; (calling convention in decrunch.s and target/README.md).
TV_FAST = 1
        .include "decrunch.s"
