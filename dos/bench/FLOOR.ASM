; FLOOR.COM <file>: the floor bench/dosbox_bench.py measures the relay against, in the
; same DOSBox: the least a DOS program can do to serve the menu. It sends the bytes of
; <file> (the menu) on COM1 once at the start and again at each Enter, in one go, as
; fast as the UART takes them, a FIFO's worth at each transmit interrupt (IRQ 4), and
; waits in HLT meanwhile and for the next key. Q ends it. COM1 keeps the speed the batch
; set (SETCOM).
        cpu 186
        org 100h
COM1    equ 3F8h
MENU_MAX equ 8192

        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        lea dx, [si-1]
.name:  cmp al, ' '
        jbe .named
        lodsb
        jmp .name
.named: mov byte [si-1], 0
        mov ax, 3D00h
        int 21h
        jc no_file
        mov bx, ax
        mov ah, 3Fh
        mov cx, MENU_MAX
        mov dx, menu
        int 21h
        jc no_file
        mov [menu_len], ax
        mov ah, 3Eh
        int 21h

        cli
        xor ax, ax
        mov es, ax
        mov ax, [es:0Ch*4]
        mov [old_irq], ax
        mov ax, [es:0Ch*4+2]
        mov [old_irq+2], ax
        mov word [es:0Ch*4], isr
        mov [es:0Ch*4+2], cs
        ; the FIFO on, trigger at one byte; without one the transmitter takes one byte
        mov dx, COM1 + 2
        mov al, 07h
        out dx, al
        in al, dx
        and al, 0C0h
        cmp al, 0C0h
        jne .no_fifo
        mov byte [fifo], 16
.no_fifo:
        mov dx, COM1 + 4
        mov al, 0Bh                     ; DTR, RTS, OUT2 (the interrupt onto the bus)
        out dx, al
        mov dx, COM1 + 1
        mov al, 01h                     ; received data
        out dx, al
        in al, 21h
        mov [old_mask], al
        and al, 0EFh
        out 21h, al
        sti
        call send_menu

serve:  cli
        cmp word [tx_left], 0
        jne .halt
        mov bl, [rx_tail]
        cmp bl, [rx_head]
        jne .key
.halt:  sti
        hlt
        jmp serve
.key:   sti
        xor bh, bh
        mov al, [rx_buf + bx]
        inc byte [rx_tail]
        cmp al, 0Dh
        jne .other
        call send_menu
        jmp serve
.other: or al, 20h
        cmp al, 'q'
        jne serve

        cli
        mov dx, COM1 + 1
        xor al, al
        out dx, al
        mov al, [old_mask]
        out 21h, al
        xor ax, ax
        mov es, ax
        mov ax, [old_irq]
        mov [es:0Ch*4], ax
        mov ax, [old_irq+2]
        mov [es:0Ch*4+2], ax
        sti
        mov ax, 4C00h
        int 21h

no_file:
        mov ah, 09h
        mov dx, text_no_file
        int 21h
        mov ax, 4C01h
        int 21h

; Starts the menu on its way; the transmit interrupt sends the rest.
send_menu:
        cli
        mov word [tx_next], menu
        mov ax, [menu_len]
        mov [tx_left], ax
        call tx_fill
        sti
        ret

; Gives the transmitter a FIFO's worth when it is empty, and keeps its interrupt on
; exactly while bytes are left. Interrupts off.
tx_fill:
        mov dx, COM1 + 5
        in al, dx
        test al, 20h
        jz .out
        mov cl, [fifo]
        xor ch, ch
        cmp cx, [tx_left]
        jbe .put
        mov cx, [tx_left]
.put:   sub [tx_left], cx
        mov si, [tx_next]
        mov dx, COM1
        jcxz .ier
.byte:  lodsb
        out dx, al
        loop .byte
        mov [tx_next], si
.ier:   mov al, 01h                     ; received data
        cmp word [tx_left], 0
        je .set
        or al, 02h                      ; and the transmitter empty
.set:   mov dx, COM1 + 1
        out dx, al
.out:   ret

; Takes what COM1 received into a ring of 256 (its byte indices wrap by themselves) and
; feeds the transmitter.
isr:    push ax
        push bx
        push cx
        push dx
        push si
        push ds
        push cs
        pop ds
        cld
.more:  mov dx, COM1 + 5
        in al, dx
        test al, 01h
        jz .out
        mov dx, COM1
        in al, dx
        mov bl, [rx_head]
        xor bh, bh
        mov [rx_buf + bx], al
        inc byte [rx_head]
        jmp .more
.out:   call tx_fill
        mov al, 20h
        out 20h, al
        pop ds
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        iret

text_no_file db "FLOOR: the menu file cannot be read", 0Dh, 0Ah, "$"
fifo    db 1
rx_head db 0
rx_tail db 0

        absolute $
old_irq resd 1
old_mask resb 1
menu_len resw 1
tx_next resw 1
tx_left resw 1
rx_buf  resb 256
menu    resb MENU_MAX
