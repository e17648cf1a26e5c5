; SHOW.COM: the sprites of a tolvar-cut cut, drawn where they were cut on the 320 x 240 Mode X
; screen of a VGA.
;
;   SHOW                       the sheet, and its first animation in the bottom right corner;
;                              T switches colour 0 between drawn and see-through, ESC ends
;   SHOW /DUMP FILE [/HOLES]   the sprites drawn once (on a screen of index 255 and with colour 0
;                              see-through under /HOLES), the screen read back into FILE: 76,800
;                              bytes, a byte a pixel, row by row from the top left
;
; The sprite list is the .inc manifest tolvar-cut wrote, SPRITES.INC, assembled in; the palette is
; SPRITES.PAL, 768 6-bit values as --palette writes them. Cut with --embed and assembled with
; -DEMBED, the sprites' bytes and the palette are in the program and it opens no file; otherwise
; it loads every sprite file it names before it shows anything. Exit code 0, or 1 with a line
; when a file can't be read or written. Only INT 10h and INT 21h are called, so any DOS runs it.
;
;   nasm -f bin -I OUT/ [-DEMBED] -o OUT/SHOW.COM show.asm

        cpu     8086
        org     100h

SCREEN_WIDTH    equ 320
SCREEN_HEIGHT   equ 240
ROW_BYTES       equ SCREEN_WIDTH / 4        ; a row of one plane: CRTC 13h = 28h, 80 bytes
VIDEO_SEGMENT   equ 0A000h
SC_INDEX        equ 3C4h                    ; sequencer: 02h map mask, 04h memory mode
GC_INDEX        equ 3CEh                    ; graphics controller: 04h read map select
CRTC_INDEX      equ 3D4h
MISC_OUTPUT     equ 3C2h
INPUT_STATUS    equ 3DAh                    ; bit 3: vertical retrace
DAC_WRITE       equ 3C8h
DAC_DATA        equ 3C9h
RETRACES_A_SECOND equ 60                    ; 320 x 240 on the 25 MHz clock
KEY_ESC         equ 1Bh

; A row of the manifest's table of sprites.
SPRITE_NAME     equ 0
SPRITE_WIDTH    equ 2
SPRITE_HEIGHT   equ 4
SPRITE_X        equ 6
SPRITE_Y        equ 8
SPRITE_ALIAS    equ 14
SPRITE_MIRRORED equ 16
SPRITE_DATA     equ 18
%ifdef EMBED
SPRITE_ROW      equ 20
%else
SPRITE_ROW      equ 18
%endif
; A row of its table of animations.
ANIMATION_FRAMES equ 2
ANIMATION_COUNT equ 4
ANIMATION_MS    equ 6

start:
        cld
        call    read_command_line
        call    load_palette
        call    load_sprites
        call    set_mode_x
        call    set_palette
        cmp     byte [dumping], 0
        jne     dump
        call    show
        jmp     finish

; ---------------------------------------------------------------------------------------------
; The command line: /DUMP FILE and /HOLES, in any case; anything else is a usage error.

read_command_line:
        mov     si, 81h
        mov     di, arguments
        mov     cl, [80h]
        xor     ch, ch
.copy:  jcxz    .copied
        lodsb
        cmp     al, 0Dh
        je      .copied
        cmp     al, 'a'
        jb      .keep
        cmp     al, 'z'
        ja      .keep
        sub     al, 'a' - 'A'
.keep:  stosb
        loop    .copy
.copied:
        mov     byte [di], 0
        mov     si, arguments
.next:  call    skip_blanks
        cmp     byte [si], 0
        je      .done
        mov     di, word_dump
        call    take_word
        jne     .not_dump
        mov     byte [dumping], 1
        call    skip_blanks
        mov     di, dump_name
.name:  lodsb
        call    is_blank
        je      .named
        stosb
        jmp     .name
.named: dec     si
        mov     byte [di], 0
        cmp     di, dump_name
        je      usage
        jmp     .next
.not_dump:
        mov     di, word_holes
        call    take_word
        jne     usage
        mov     byte [holes], 1
        jmp     .next
.done:  cmp     byte [holes], 0
        je      .fine
        cmp     byte [dumping], 0
        je      usage
.fine:  ret

usage:  mov     si, usage_line
        call    print
        jmp     fail

skip_blanks:
        cmp     byte [si], ' '
        je      .skip
        cmp     byte [si], 9
        jne     .done
.skip:  inc     si
        jmp     skip_blanks
.done:  ret

; ZF when al ends a word: a blank or the end.
is_blank:
        cmp     al, ' '
        je      .done
        cmp     al, 9
        je      .done
        cmp     al, 0
.done:  ret

; ZF, and si past it, when the word at si is the zero-ended word at di.
take_word:
        push    si
.each:  mov     al, [di]
        cmp     al, 0
        je      .end
        cmp     al, [si]
        jne     .differ
        inc     si
        inc     di
        jmp     .each
.end:   mov     al, [si]
        call    is_blank
        jne     .differ
        add     sp, 2
        cmp     al, al
        ret
.differ:
        pop     si
        or      sp, sp                      ; NZ: sp is never 0 here
        ret

; ---------------------------------------------------------------------------------------------
; The palette and the sprites, read before the screen changes, so that a missing file is said on
; the text screen.

%ifdef EMBED
load_palette:
        ret

; Each sprite's bytes are in the program, under its label.
load_sprites:
        mov     si, sprites_sprites
        xor     bx, bx
.each:  cmp     bx, SPRITES_COUNT
        jae     .done
        mov     ax, [si + SPRITE_DATA]
        mov     dx, ax
        mov     cl, 4
        shr     ax, cl
        mov     cx, cs
        add     ax, cx
        and     dx, 0Fh
        shl     bx, 1
        mov     [bytes_segment + bx], ax
        mov     [bytes_offset + bx], dx
        shr     bx, 1
        inc     bx
        add     si, SPRITE_ROW
        jmp     .each
.done:  ret
%else
load_palette:
        mov     dx, palette_name
        mov     ax, 3D00h                   ; open, for reading
        int     21h
        jc      .cant
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 768
        mov     dx, palette
        int     21h
        pushf
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     ax
        popf
        jc      .cant
        cmp     ax, 768
        jne     .cant
        ret
.cant:  mov     si, palette_name
        jmp     cant_read

; Each file a sprite of its own has is read whole into memory past the program's 64 KB, each at a
; paragraph of its own; an alias is drawn from the file of the sprite it names.
load_sprites:
        mov     ax, cs
        add     ax, 1000h
        mov     [free_segment], ax
        mov     si, sprites_sprites
        xor     bx, bx
.each:  cmp     bx, SPRITES_COUNT
        jae     .done
        cmp     [si + SPRITE_ALIAS], bx
        jne     .alias
        push    bx
        push    si
        call    load_file
        pop     si
        pop     bx
        mov     ax, [free_segment]
        shl     bx, 1
        mov     [bytes_segment + bx], ax
        mov     word [bytes_offset + bx], 0
        shr     bx, 1
        add     ax, [file_paragraphs]
        mov     [free_segment], ax
.alias: inc     bx
        add     si, SPRITE_ROW
        jmp     .each
.done:  ret

; The file of the sprite at si into free_segment:0; its size in paragraphs into file_paragraphs.
load_file:
        mov     [sprite_row], si
        mov     dx, [si + SPRITE_NAME]
        mov     ax, 3D00h
        int     21h
        jc      .cant
        mov     [handle], ax
        ; The header: its width and height are the table's, or this is not the file it lists.
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 2
        mov     dx, header
        int     21h
        jc      .cant_close
        cmp     ax, 2
        jne     .cant_close
        mov     si, [sprite_row]
        mov     al, [header]
        xor     ah, ah
        mov     cl, 2
        shl     ax, cl
        cmp     ax, [si + SPRITE_WIDTH]
        jne     .other
        mov     al, [header + 1]
        xor     ah, ah
        cmp     ax, [si + SPRITE_HEIGHT]
        jne     .other
        ; 2 + width x height bytes: up to 260,102, so counted in paragraphs.
        mov     ax, [si + SPRITE_WIDTH]
        mul     word [si + SPRITE_HEIGHT]   ; dx:ax
        add     ax, 2 + 15
        adc     dx, 0
        mov     cx, 4
.paragraphs:
        shr     dx, 1
        rcr     ax, 1
        loop    .paragraphs
        mov     [file_paragraphs], ax
        mov     dx, [free_segment]
        add     dx, ax
        jc      .no_memory
        cmp     dx, [2]                     ; the PSP's first segment past the program's memory
        ja      .no_memory
        ; The header, then the rest in reads of at most 32 KB, each at a segment of its own.
        mov     es, [free_segment]
        mov     ax, [header]
        mov     [es:0], ax
        mov     ax, [si + SPRITE_WIDTH]
        mul     word [si + SPRITE_HEIGHT]
        mov     [left_low], ax
        mov     [left_high], dx
        mov     word [read_offset], 2
        mov     ax, es
        mov     [read_segment], ax
.read:  mov     cx, 8000h
        cmp     word [left_high], 0
        jne     .whole_block
        cmp     [left_low], cx
        jae     .whole_block
        mov     cx, [left_low]
.whole_block:
        jcxz    .read_all
        push    ds
        mov     bx, [handle]
        mov     dx, [read_offset]
        mov     ax, [read_segment]
        mov     ds, ax
        mov     ah, 3Fh
        int     21h
        pop     ds
        jc      .cant_close
        cmp     ax, cx
        jne     .cant_close
        sub     [left_low], cx
        sbb     word [left_high], 0
        add     word [read_segment], 800h   ; 32 KB on
        jmp     .read
.read_all:
        push    cs
        pop     es
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        ret
.other: mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        mov     si, [sprite_row]
        mov     si, [si + SPRITE_NAME]
        call    say_name
        mov     si, not_listed
        call    print
        jmp     fail
.no_memory:
        mov     si, no_memory
        call    print
        mov     si, [sprite_row]
        mov     si, [si + SPRITE_NAME]
        call    print
        mov     si, line_end
        call    print
        jmp     fail
.cant_close:
        push    cs
        pop     es
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
.cant:  mov     si, [sprite_row]
        mov     si, [si + SPRITE_NAME]
        jmp     cant_read
%endif

; "SHOW: NAME can't be read", exit code 1.
cant_read:
        call    say_name
        mov     si, cant_be_read
        call    print
        jmp     fail

say_name:
        push    si
        mov     si, show_colon
        call    print
        pop     si
        jmp     print

; ---------------------------------------------------------------------------------------------
; The 320 x 240 Mode X: BIOS mode 13h, then unchained, the 25 MHz clock and 480 lines shown as
; 240 rows, each twice; rows stay 80 bytes long, as mode 13h left CRTC 13h; every plane cleared.

set_mode_x:
        mov     ax, 0013h
        int     10h
        mov     dx, SC_INDEX
        mov     ax, 0604h                   ; memory mode: chain-4 and odd/even off
        out     dx, ax
        mov     ax, 0100h                   ; synchronous reset
        out     dx, ax
        mov     dx, MISC_OUTPUT
        mov     al, 0E3h
        out     dx, al
        mov     dx, SC_INDEX
        mov     ax, 0300h                   ; run
        out     dx, ax
        mov     dx, CRTC_INDEX
        mov     al, 11h                     ; lift the write protection of CRTC 00h-07h
        out     dx, al
        inc     dx
        in      al, dx
        and     al, 7Fh
        out     dx, al
        dec     dx
        mov     si, crtc_pairs
        mov     cx, crtc_pair_count
.pair:  lodsw
        out     dx, ax
        loop    .pair
        mov     al, 0
        call    fill_screen
        ret

; Every byte of all four planes set to al.
fill_screen:
        push    ax
        mov     dx, SC_INDEX
        mov     ax, 0F02h
        out     dx, ax
        pop     ax
        mov     ah, al
        mov     bx, VIDEO_SEGMENT
        mov     es, bx
        xor     di, di
        mov     cx, 8000h
        rep     stosw
        push    cs
        pop     es
        ret

set_palette:
        mov     dx, DAC_WRITE
        mov     al, 0
        out     dx, al
        inc     dx
        mov     si, palette
        mov     cx, 768
.each:  lodsb
        out     dx, al
        loop    .each
        ret

; ---------------------------------------------------------------------------------------------
; Drawing.

; Every sprite at its place in the sheet; one that doesn't fit the screen whole is left out.
draw_sheet:
        mov     si, sprites_sprites
        xor     cx, cx
.each:  cmp     cx, SPRITES_COUNT
        jae     .done
        push    cx
        push    si
        mov     ax, [si + SPRITE_X]
        mov     bx, [si + SPRITE_Y]
        call    draw_sprite
        pop     si
        pop     cx
        inc     cx
        add     si, SPRITE_ROW
        jmp     .each
.done:  ret

; The sprite of the table row at si with its top left at (ax, bx), plane by plane: the bytes of
; block p are the sprite's columns p, p + 4, ..., all in one plane of the screen, so the map mask
; is set once a block. A mirrored sprite's block p runs from its right edge leftwards. Colour 0
; is see-through when see_through is set.
draw_sprite:
        mov     cx, ax
        add     cx, [si + SPRITE_WIDTH]
        cmp     cx, SCREEN_WIDTH
        ja      .off_screen
        mov     cx, bx
        add     cx, [si + SPRITE_HEIGHT]
        cmp     cx, SCREEN_HEIGHT
        ja      .off_screen
        mov     [draw_x], ax
        mov     [draw_y], bx
        mov     ax, [si + SPRITE_WIDTH]
        mov     cl, 2
        shr     ax, cl
        mov     [bytes_a_row], ax
        mul     word [si + SPRITE_HEIGHT]
        mov     [block_bytes], ax
        mov     ax, [si + SPRITE_HEIGHT]
        mov     [rows], ax
        mov     bx, [si + SPRITE_ALIAS]
        shl     bx, 1
        mov     ax, [bytes_segment + bx]
        mov     [source_segment], ax
        mov     ax, [bytes_offset + bx]
        add     ax, 2                       ; past the header
        mov     [source_offset], ax
        ; The first screen column of block 0, and which way its bytes go.
        mov     ax, [draw_x]
        mov     word [step], 1
        cmp     word [si + SPRITE_MIRRORED], 0
        je      .plain
        add     ax, [si + SPRITE_WIDTH]
        dec     ax
        mov     word [step], -1
.plain: mov     [column], ax
        mov     ax, VIDEO_SEGMENT
        mov     es, ax
        mov     word [block], 0
.block: mov     ax, [column]
        mov     cl, al
        and     cl, 3
        mov     ah, 11h                     ; plane q, in bits q and q + 4
        shl     ah, cl
        mov     al, 02h
        mov     dx, SC_INDEX
        out     dx, ax
        ; di: the block's first byte on the screen, draw_y x 80 + column / 4.
        mov     ax, [draw_y]
        mov     dx, ROW_BYTES
        mul     dx
        mov     di, [column]
        mov     cl, 2
        shr     di, cl
        add     di, ax
        mov     bp, [step]
        push    ds
        mov     si, [source_offset]
        mov     ds, [source_segment]
        mov     dx, [cs:rows]
.row:   push    di
        mov     cx, [cs:bytes_a_row]
.byte:  lodsb
        test    al, al
        jnz     .put
        cmp     byte [cs:see_through], 0
        jne     .skip
.put:   mov     [es:di], al
.skip:  add     di, bp
        loop    .byte
        pop     di
        add     di, ROW_BYTES
        dec     dx
        jnz     .row
        pop     ds
        ; The next block: its bytes follow, normalized to a paragraph so that none wraps; its
        ; column is one further in the sprite (one back on the screen for a mirrored one).
        mov     ax, [source_offset]
        add     ax, [block_bytes]
        mov     dx, ax
        mov     cl, 4
        shr     dx, cl
        add     [source_segment], dx
        and     ax, 0Fh
        mov     [source_offset], ax
        mov     ax, [column]
        add     ax, [step]
        mov     [column], ax
        inc     word [block]
        cmp     word [block], 4
        jb      .block
        push    cs
        pop     es
.off_screen:
        ret

; The rectangle of width ax (a multiple of 4) and height bx at (corner_x, corner_y), corner_x a
; multiple of 4, set to index 0.
clear_box:
        mov     cl, 2
        shr     ax, cl
        mov     [bytes_a_row], ax
        mov     [rows], bx
        mov     dx, SC_INDEX
        mov     ax, 0F02h
        out     dx, ax
        mov     ax, [corner_y]
        mov     dx, ROW_BYTES
        mul     dx
        mov     di, [corner_x]
        mov     cl, 2
        shr     di, cl
        add     di, ax
        mov     ax, VIDEO_SEGMENT
        mov     es, ax
        mov     dx, [rows]
        xor     al, al
.row:   push    di
        mov     cx, [bytes_a_row]
        rep     stosb
        pop     di
        add     di, ROW_BYTES
        dec     dx
        jnz     .row
        push    cs
        pop     es
        ret

; ---------------------------------------------------------------------------------------------
; The sheet, and the first animation in the bottom right corner, each frame for its time.

show:
        call    draw_sheet
        call    find_corner
.frame: cmp     byte [animated], 0
        je      .wait
        mov     ax, [corner_width]
        mov     bx, [corner_height]
        call    clear_box
        mov     si, [animation_frames]
        mov     bx, [frame]
        shl     bx, 1
        mov     ax, [si + bx]               ; the frame's sprite index
        mov     dx, SPRITE_ROW
        mul     dx
        mov     si, sprites_sprites
        add     si, ax
        mov     ax, [corner_x]
        mov     bx, [corner_y]
        call    draw_sprite
        inc     word [frame]
        mov     ax, [frame]
        cmp     ax, [animation_count]
        jb      .wait
        mov     word [frame], 0
.wait:  mov     cx, [retraces_a_frame]
.retrace:
        push    cx
        call    wait_retrace
        mov     ah, 06h                     ; a key, if one was pressed
        mov     dl, 0FFh
        int     21h
        pop     cx
        jz      .no_key
        cmp     al, KEY_ESC
        je      .end
        and     al, 0DFh                    ; T or t
        cmp     al, 'T'
        jne     .no_key
        xor     byte [see_through], 1
        push    cx
        xor     al, al
        call    fill_screen
        call    draw_sheet
        pop     cx
.no_key:
        loop    .retrace
        jmp     .frame
.end:   ret

; The corner that holds the largest frame of the first animation, and how many retraces a frame
; lasts; animated stays 0 when there is no animation, or its frames don't fit the screen.
find_corner:
        mov     word [retraces_a_frame], 1
        mov     ax, SPRITES_ANIMATIONS
        test    ax, ax
        jz      .done
        mov     si, sprites_animations
        mov     ax, [si + ANIMATION_COUNT]
        mov     [animation_count], ax
        mov     ax, [si + ANIMATION_FRAMES]
        mov     [animation_frames], ax
        cmp     word [animation_count], 0
        je      .done
        ; ms x 60 / 1000 retraces, at least one.
        mov     ax, [si + ANIMATION_MS]
        mov     dx, RETRACES_A_SECOND
        mul     dx
        mov     bx, 1000
        div     bx
        cmp     ax, 1
        jae     .time
        mov     ax, 1
.time:  mov     [retraces_a_frame], ax
        xor     ax, ax
        mov     [corner_width], ax
        mov     [corner_height], ax
        mov     si, [animation_frames]
        mov     cx, [animation_count]
.each:  lodsw
        mov     dx, SPRITE_ROW
        mul     dx
        mov     bx, ax
        mov     ax, [sprites_sprites + bx + SPRITE_WIDTH]
        cmp     ax, [corner_width]
        jbe     .narrower
        mov     [corner_width], ax
.narrower:
        mov     ax, [sprites_sprites + bx + SPRITE_HEIGHT]
        cmp     ax, [corner_height]
        jbe     .lower
        mov     [corner_height], ax
.lower: loop    .each
        mov     ax, SCREEN_WIDTH
        sub     ax, [corner_width]
        jb      .done
        mov     [corner_x], ax
        mov     ax, SCREEN_HEIGHT
        sub     ax, [corner_height]
        jb      .done
        mov     [corner_y], ax
        mov     byte [animated], 1
.done:  ret

; The start of the next vertical retrace.
wait_retrace:
        mov     dx, INPUT_STATUS
.in:    in      al, dx
        test    al, 8
        jnz     .in
.out:   in      al, dx
        test    al, 8
        jz      .out
        ret

; ---------------------------------------------------------------------------------------------
; /DUMP: the sprites once, then the screen read back plane by plane into the file.

dump:
        cmp     byte [holes], 0
        je      .drawn_on_zero
        mov     al, 255
        call    fill_screen
        mov     byte [see_through], 1
.drawn_on_zero:
        call    draw_sheet
        mov     dx, dump_name
        mov     ah, 3Ch                     ; create
        xor     cx, cx
        int     21h
        jc      .cant
        mov     [handle], ax
        xor     bx, bx                      ; the row
.row:   push    bx
        mov     ax, bx
        mov     dx, ROW_BYTES
        mul     dx
        mov     [row_start], ax
        xor     cl, cl                      ; the plane
.plane: mov     dx, GC_INDEX
        mov     al, 04h
        mov     ah, cl
        out     dx, ax
        push    cx
        push    ds
        mov     di, row_buffer
        xor     ch, ch
        add     di, cx                      ; pixel 4j + plane
        mov     si, [row_start]
        mov     cx, ROW_BYTES
        mov     ax, VIDEO_SEGMENT
        mov     ds, ax
.pixel: lodsb
        mov     [cs:di], al
        add     di, 4
        loop    .pixel
        pop     ds
        pop     cx
        inc     cl
        cmp     cl, 4
        jb      .plane
        mov     bx, [handle]
        mov     ah, 40h
        mov     cx, SCREEN_WIDTH
        mov     dx, row_buffer
        int     21h
        pop     bx
        jc      .cant
        cmp     ax, SCREEN_WIDTH
        jne     .cant
        inc     bx
        cmp     bx, SCREEN_HEIGHT
        jb      .row
        mov     bx, [handle]
        mov     ah, 3Eh
        int     21h
        jc      .cant
        jmp     finish
.cant:  call    text_mode
        mov     si, dump_name
        call    say_name
        mov     si, cant_be_written
        call    print
        jmp     fail

; ---------------------------------------------------------------------------------------------

text_mode:
        mov     ax, 0003h
        int     10h
        ret

finish: call    text_mode
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h

; The zero-ended text at si.
print:  lodsb
        cmp     al, 0
        je      .done
        mov     dl, al
        mov     ah, 02h
        int     21h
        jmp     print
.done:  ret

crtc_pairs:                                 ; index, value: written in this order
        db      06h, 0Dh, 07h, 3Eh, 09h, 41h, 10h, 0EAh, 11h, 0ACh, 12h, 0DFh
        db      14h, 00h, 15h, 0E7h, 16h, 06h, 17h, 0E3h   ; 13h stays at mode 13h's 28h
crtc_pair_count equ ($ - crtc_pairs) / 2

word_dump       db '/DUMP', 0
word_holes      db '/HOLES', 0
show_colon      db 'SHOW: ', 0
cant_be_read    db " can't be read", 13, 10, 0
cant_be_written db " can't be written", 13, 10, 0
not_listed      db ' is not the sprite SPRITES.INC lists', 13, 10, 0
no_memory       db 'SHOW: not enough memory for ', 0
line_end        db 13, 10, 0
usage_line      db 'Usage: SHOW [/DUMP FILE [/HOLES]]', 13, 10, 0

%ifdef EMBED
palette:        incbin "SPRITES.PAL", 0, 768
%else
palette_name    db 'SPRITES.PAL', 0
%endif

%include "SPRITES.INC"

        section .bss
arguments       resb 128
dump_name       resb 128
dumping         resb 1
holes           resb 1
see_through     resb 1
animated        resb 1
        alignb  2
%ifndef EMBED
palette         resb 768
header          resb 2
sprite_row      resw 1
free_segment    resw 1
file_paragraphs resw 1
left_low        resw 1
left_high       resw 1
read_offset     resw 1
read_segment    resw 1
%endif
handle          resw 1
bytes_segment   resw SPRITES_COUNT + 1  ; where each sprite's file bytes are, by its index
bytes_offset    resw SPRITES_COUNT + 1
draw_x          resw 1
draw_y          resw 1
bytes_a_row     resw 1
block_bytes     resw 1
rows            resw 1
source_segment  resw 1
source_offset   resw 1
step            resw 1
column          resw 1
block           resw 1
corner_x        resw 1
corner_y        resw 1
corner_width    resw 1
corner_height   resw 1
animation_count resw 1
animation_frames resw 1
frame           resw 1
retraces_a_frame resw 1
row_start       resw 1
row_buffer      resb SCREEN_WIDTH
