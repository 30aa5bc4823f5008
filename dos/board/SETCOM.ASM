; SETCOM.COM <divisor>: sets COM1 to 115200/<divisor> bit/s, 8N1, DTR and RTS up, the way
; LORD leaves the caller's line before it starts a module. For the stand-in batches
; that play LORD's part in DOSBox (the tests and ./play dosbox).
        cpu 186
        org 100h
        mov si, 81h
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
.digit: sub al, '0'
        cmp al, 9
        ja .set
        xor ah, ah
        imul bx, bx, 10
        add bx, ax
        lodsb
        jmp .digit
.set:   test bx, bx
        jnz .ok
        mov bx, 12                      ; 9600
.ok:    mov dx, 3FBh
        mov al, 83h
        out dx, al
        mov dx, 3F8h
        mov al, bl
        out dx, al
        inc dx
        mov al, bh
        out dx, al
        mov dx, 3FBh
        mov al, 03h
        out dx, al
        mov dx, 3FCh
        mov al, 03h
        out dx, al
        mov ax, 4C00h
        int 21h
