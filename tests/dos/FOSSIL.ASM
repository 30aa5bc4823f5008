; FOSSIL.COM: a FOSSIL driver for COM1 (port 0) just big enough for the tests, since
; DOSBox has none. Like a real one it buffers both ways on the UART's interrupt (IRQ 4),
; at the speed LORD set (run it after that). It has functions 01h-05h and counts the
; initialisations and de-initialisations. "FOSSIL" stays resident; "FOSSIL /COUNT"
; prints the two counts of the resident copy ("inits 01, deinits 01").
        cpu 186
        org 100h
COM1    equ 3F8h

start:  jmp setup

old14   dd 0
inits   dw 0
deinits dw 0
rx_head db 0                            ; rings of 256: byte indices wrap by themselves
rx_tail db 0
tx_head db 0
tx_tail db 0
ier     db 05h                          ; receive and line status; 07h while sending

int14:  cmp ah, 7Eh                     ; private: the counts
        jne .fossil
        mov bx, [cs:inits]
        mov cx, [cs:deinits]
        mov ax, 1954h
        iret
.fossil:
        test dx, dx
        jz .port0
        jmp far [cs:old14]
.port0: push bx
        push dx
        push ds
        push cs
        pop ds
        cmp ah, 01h
        je .send
        cmp ah, 02h
        je .receive
        cmp ah, 03h
        je .status
        cmp ah, 04h
        je .init
        cmp ah, 05h
        je .deinit
        xor ax, ax
        jmp .out
.init:  inc word [inits]
        mov ax, 1954h
        mov bx, 0505h                   ; revision 5, functions up to 05h
        pop ds
        pop dx
        add sp, 2                       ; BX is the answer
        iret
.deinit:
        inc word [deinits]
        jmp .out
.send:  mov bl, [tx_head]
        inc bl
.full:  sti
        cmp bl, [tx_tail]
        jne .room
        hlt
        jmp .full
.room:  mov bh, 0
        dec bl
        mov [tx_buf + bx], al
        inc bl
        cli
        mov [tx_head], bl
        call tx_fill
        sti
        jmp .status
.receive:
        sti
        mov bl, [rx_tail]
        cmp bl, [rx_head]
        jne .got
        hlt
        jmp .receive
.got:   mov bh, 0
        mov al, [rx_buf + bx]
        inc byte [rx_tail]
        xor ah, ah
        jmp .out
.status:
        ; AH: bit 0 data waiting, bit 5 room to send, bit 6 all sent; AL: the modem
        ; status, with bit 3 set as FOSSIL drivers report it
        xor ah, ah
        mov bl, [rx_tail]
        cmp bl, [rx_head]
        je .no_data
        or ah, 01h
.no_data:
        mov bl, [tx_head]
        inc bl
        cmp bl, [tx_tail]
        je .no_room
        or ah, 20h
.no_room:
        dec bl
        cmp bl, [tx_tail]
        jne .not_sent
        mov dx, COM1 + 5
        in al, dx
        test al, 40h
        jz .not_sent
        or ah, 40h
.not_sent:
        mov dx, COM1 + 6
        in al, dx
        or al, 08h
.out:   pop ds
        pop dx
        pop bx
        iret

; Hands the transmitter what it can take and keeps its interrupt on while bytes wait.
; DS = CS, interrupts off.
tx_fill:
        push ax
        push bx
        push cx
        push dx
        mov dx, COM1 + 5
        in al, dx
        test al, 20h
        jz .wait
        mov cx, 16
        mov dx, COM1
.put:   mov bl, [tx_tail]
        cmp bl, [tx_head]
        je .empty
        mov bh, 0
        mov al, [tx_buf + bx]
        out dx, al
        inc byte [tx_tail]
        loop .put
.wait:  mov al, 07h
        jmp .ier
.empty: mov al, 05h
.ier:   cmp al, [ier]
        je .done
        mov [ier], al
        mov dx, COM1 + 1
        out dx, al
.done:  pop dx
        pop cx
        pop bx
        pop ax
        ret

irq4:   push ax
        push bx
        push dx
        push ds
        push cs
        pop ds
.next:  mov dx, COM1 + 2
        in al, dx
        test al, 1
        jnz .done
.rx:    mov dx, COM1 + 5
        in al, dx
        test al, 1
        jz .tx
        mov dx, COM1
        in al, dx
        mov bl, [rx_head]
        inc bl
        cmp bl, [rx_tail]
        je .rx                          ; full: the byte is lost, as on a real line
        dec bl
        mov bh, 0
        mov [rx_buf + bx], al
        inc byte [rx_head]
        jmp .rx
.tx:    call tx_fill
        mov dx, COM1 + 6
        in al, dx
        jmp .next
.done:  mov al, 20h
        out 20h, al
        pop ds
        pop dx
        pop bx
        pop ax
        iret

rx_buf  times 256 db 0
tx_buf  times 256 db 0
resident_end:

setup:  mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        cmp al, '/'
        je count
        mov ax, 3514h
        int 21h
        mov [old14], bx
        mov [old14 + 2], es
        mov ax, 2514h
        mov dx, int14
        int 21h
        mov ax, 250Ch
        mov dx, irq4
        int 21h
        cli
        mov dx, COM1 + 2
        mov al, 07h                     ; FIFO on, receive trigger at 1 byte
        out dx, al
        mov dx, COM1 + 4
        in al, dx
        or al, 08h                      ; OUT2: the interrupt reaches the PIC
        out dx, al
        mov dx, COM1 + 1
        mov al, [ier]
        out dx, al
        in al, 21h
        and al, 0EFh
        out 21h, al
        sti
        mov dx, (resident_end - start + 100h + 15) / 16
        mov ax, 3100h
        int 21h

count:  mov ah, 7Eh
        xor dx, dx
        int 14h
        cmp ax, 1954h
        jne .none
        mov di, text_inits
        mov ax, bx
        call decimal
        mov di, text_deinits
        mov ax, cx
        call decimal
        mov dx, text
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
.none:  mov dx, text_none
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

; AX (0-99) as two digits at DI.
decimal:
        aam
        xchg al, ah
        add ax, '00'
        mov [di], ax
        ret

text    db 'inits '
text_inits db '00, deinits '
text_deinits db '00', 13, 10, '$'
text_none db 'no FOSSIL driver', 13, 10, '$'
