; WAITCALL.COM [/TELNET]: waits until a caller is on COM1 (DCD, or DSR as DOSBox's
; nullmodem shows a connection) or a key is pressed, the way LORD waits for a call. Exit
; code 0 for a caller, 1 for a key. With /TELNET it then asks the caller's telnet client
; for character mode without local echo (IAC WILL ECHO, IAC WILL SGA) and swallows the
; answers for half a second, as a board's telnet front end would. For the stand-in batch
; of ./play dosbox.
        cpu 186
        org 100h
COM1    equ 3F8h
.wait:  mov dx, COM1 + 6
        in al, dx
        test al, 0A0h
        jnz .caller
        mov ah, 01h
        int 16h
        jnz .key
        sti
        hlt
        jmp .wait
.caller:
        cmp byte [80h], 0
        je .done
        mov si, will
        mov cx, will_len
.send:  mov dx, COM1 + 5
.room:  in al, dx
        test al, 20h
        jz .room
        lodsb
        mov dx, COM1
        out dx, al
        loop .send
        ; half a second of the caller's answers goes nowhere
        push ds
        mov ax, 40h
        mov ds, ax
        mov bx, [6Ch]
        pop ds
.swallow:
        mov dx, COM1 + 5
        in al, dx
        test al, 1
        jz .quiet
        mov dx, COM1
        in al, dx
        jmp .swallow
.quiet: push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [6Ch]
        pop ds
        sub ax, bx
        cmp ax, 9
        jb .swallow
.done:  mov ax, 4C00h
        int 21h
.key:   xor ah, ah
        int 16h
        mov ax, 4C01h
        int 21h
will    db 0FFh, 0FBh, 01h, 0FFh, 0FBh, 03h
will_len equ $ - will
