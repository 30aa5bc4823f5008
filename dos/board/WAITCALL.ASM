; WAITCALL.COM [/TELNET]: waits for a caller on COM1, the way LORD waits for a call, or a
; key (exit code 0 for a caller, 1 for a key). Plain, it waits for DCD or DSR. DOSBox
; 0.74's listening nullmodem shows DSR from boot, before anyone is connected, so with
; /TELNET it instead asks for character mode without local echo (IAC WILL ECHO, IAC
; WILL SGA) every half second until a telnet client answers, and swallows the answers
; for half a second more, as a board's telnet front end would. For the stand-in batch of
; ./play dosbox.
        cpu 186
        org 100h
COM1    equ 3F8h

        cmp byte [80h], 0
        jne telnet
.wait:  mov dx, COM1 + 6
        in al, dx
        test al, 0A0h
        jnz caller
        call key
        sti
        hlt
        jmp .wait

telnet: mov si, will
        mov cx, will_len
.send:  mov dx, COM1 + 5
.room:  in al, dx
        test al, 20h
        jz .room
        lodsb
        mov dx, COM1
        out dx, al
        loop .send
        call now
        mov bx, ax
.listen:
        mov dx, COM1 + 5
        in al, dx
        test al, 1
        jnz .answered
        call key
        sti
        hlt
        call now
        sub ax, bx
        cmp ax, 9
        jb .listen
        jmp telnet
.answered:
        call now
        mov bx, ax
.swallow:
        mov dx, COM1 + 5
        in al, dx
        test al, 1
        jz .quiet
        mov dx, COM1
        in al, dx
        jmp .swallow
.quiet: call now
        sub ax, bx
        cmp ax, 9
        jb .swallow
caller: mov ax, 4C00h
        int 21h

; A key ends the wait with exit code 1.
key:    mov ah, 01h
        int 16h
        jz .none
        xor ah, ah
        int 16h
        mov ax, 4C01h
        int 21h
.none:  ret

; AX = the BIOS clock's tick count.
now:    push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        ret

will    db 0FFh, 0FBh, 01h, 0FFh, 0FBh, 03h
will_len equ $ - will
