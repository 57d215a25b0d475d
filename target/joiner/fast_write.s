        .include "tvjoin.inc"
        .include "fast.inc"
        .code
fast_write_prepare:
        rts
