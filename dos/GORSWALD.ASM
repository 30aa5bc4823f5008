; GORSWALD.EXE: stands where LORD expects the module. It relays the caller's serial port
; to a second serial port, which the emulator wires to the host, where gorsbridge runs the
; module itself. The framing on that link is in bridge/PROTOCOL.md.
;
; Build: nasm -f bin -I dos/ -o GORSWALD.EXE dos/GORSWALD.ASM

        cpu 186

DLE     equ 10h
PROTOCOL_VERSION equ 1
TAIL_MAX equ 127
DIR_MAX equ 80
LINE_MAX equ 200
FILE_MAX equ 2048
TEXT_MAX equ 255

TICKS_HELLO equ 9               ; 500 ms
TICKS_CONNECT equ 3             ; DOSBox drops what is sent before its link is up
TICKS_SILENCE equ 73            ; 4 s without a byte from a host that sends keep-alives
TICKS_ANSWER equ 91             ; 5 s for the host's first answer
TICKS_CONFIRM equ 182           ; 10 s for the host to confirm the save
TICKS_STALL equ 55              ; 3 s without progress ends the draining

; Toward the caller the relay holds at most CTX_SIZE + BRX_SIZE bytes; it asks the host
; to stop at half of CTX_SIZE and to go on at a quarter.
CTX_SIZE equ 8192
BRX_SIZE equ 2048
CRX_SIZE equ 1024
BTX_SIZE equ 1024
HELD_STOP equ CTX_SIZE / 2
HELD_GO equ CTX_SIZE / 4

; What the relay is doing.
PH_GREET equ 0                  ; hello sent, waiting for P or R
PH_RELAY equ 1                  ; bytes flow both ways
PH_CONFIRM equ 2                ; the caller dropped: waiting for E
PH_DRAIN equ 3                  ; the host ended: the rest goes to the caller
PH_DONE equ 4

; ---------------------------------------------------------------- the MZ header

        section mzhdr start=0
        db 'MZ'
        dw (image_size + 32) % 512
        dw (image_size + 32 + 511) / 512
        dw 0                    ; no relocations: one segment, CS = DS = SS
        dw 2                    ; header paragraphs
        dw bss_paras            ; memory beyond the image, least
        dw bss_paras            ; and most: nothing more is taken from DOS
        dw 0                    ; SS
        dw stack_top            ; SP
        dw 0                    ; checksum
        dw start                ; IP
        dw 0                    ; CS
        dw 1Ch                  ; relocation table
        dw 0                    ; overlay
        times 32 - ($ - $$) db 0

        section image follows=mzhdr vstart=0
image_start:

; ---------------------------------------------------------------- start

start:
        mov ax, cs
        mov ds, ax
        mov bx, es
        mov es, ax
        cld
        call clear_bss
        mov [psp_seg], bx
        ; Ctrl-C is ignored and a critical error fails the call; DOS puts both vectors
        ; back at the exit
        mov ax, 2523h
        mov dx, ignore_int
        int 21h
        mov ax, 2524h
        mov dx, fail_int
        int 21h
        call update_ticks
        call read_tail
        call read_link_env
        ; a multitasker that gives time slices back answers AL = 0
        mov ax, 1680h
        int 2Fh
        test al, al
        jnz .no_slices
        mov byte [time_slices], 1
.no_slices:

        ; the bridge port
        mov al, [link_com]
        xor ah, ah
        mov bx, ax
        dec bx
        shl bx, 1
        mov ax, [com_bases+bx]
        mov si, bridge_port
        mov [si+P_BASE], ax
        mov al, [com_irqs+bx]
        mov [si+P_IRQ], al
        call uart_present
        jnc .bridge_there
        mov si, text_log_noport
        call name_link
        jmp not_available
.bridge_there:
        ; DTR low for a tick, then up: DOSBox (usedtr:1) looks at DTR every 50 ms and
        ; dials the host on a rise
        mov ax, MCR_RTS << 8 | 1
        mov cl, FCR_RX_14       ; the host's bursts: an interrupt per 14 bytes, not per byte
        call uart_open
        call set_bridge_dtr_low
        call wait_tick
        mov dx, [si+P_BASE]
        add dx, UART_MCR
        in al, dx
        or al, MCR_DTR
        out dx, al

        call caller_line_down
        jc no_carrier
        call greet
        cmp al, 'P'
        je .visit
        cmp al, 'R'
        je refused
        mov si, text_log_silent
        cmp al, 0
        je .silent
        mov si, text_log_garbled
.silent:
        call name_link
        jmp not_available

.visit:
        call open_caller
        jc .no_caller
        call relay
        jmp finish
.no_caller:
        ; the host runs the module already: it ends it as for a lost carrier
        push si
        mov al, 'C'
        call send_control
        mov byte [phase], PH_CONFIRM
        call relay
        pop si
        push si
        call log_error
        pop si
        call say_local_line
        jmp finish

; The log line for a bridge port that failed, in msg_buf: the text SI, the port's number
; and where it came from, so a sysop tells a wrong port from a host that is down. SI is
; msg_buf then.
name_link:
        mov di, msg_buf
        mov byte [di], 0
        call append_text
        mov al, [link_com]
        add al, '0'
        stosb
        mov byte [di], 0
        mov si, text_link_default
        cmp byte [link_from_env], 0
        je .from
        mov si, text_link_env
.from:  call append_text
        mov si, msg_buf
        ret

; The host did not answer, or there is no bridge port: the caller and the local screen
; are told, VORNIK.ERR gets the line SI, and LORD has its caller back unchanged.
not_available:
        push si
        mov si, bridge_port
        call uart_close
        pop si
        call log_error
        mov si, text_unavailable
        mov cx, text_unavailable_len
        call say_both
        jmp exit

; The caller's line shows neither DCD nor DSR (DOSBox 0.74 after a boot's first caller), so
; a hang-up there could not be seen: no visit starts. The host is told with N (it logs
; "refused: no carrier on the caller's COM1 (DCD off, DSR off, CTS off, RI off): start the
; emulator afresh for every caller (SYSOP.md, section 3.1)"), the caller and the local
; screen get "Gorsewald cannot be used on this line now.", VORNIK.ERR gets "No carrier on
; the caller's COM1 (DCD off, DSR off, CTS off, RI off): start the emulator afresh for every
; caller (SYSOP.md, section 3.1)!!!, Terminating...", and LORD has its caller back at once.
no_carrier:
        mov ax, TICKS_CONNECT
        call wait_ticks
        call send_no_carrier
        mov si, bridge_port
        call uart_close
        call no_carrier_message
        call log_error
        mov si, text_no_carrier
        mov cx, text_no_carrier_len
        call say_both
        jmp exit

; The host refused the visit: its text goes to the caller and the local screen.
refused:
        mov si, bridge_port
        call uart_close
        mov si, text_crlf
        mov cx, 2
        call say_both
        mov si, refusal
        mov cl, [refusal_len]
        xor ch, ch
        call say_both
        mov si, text_crlf
        mov cx, 2
        call say_both
        jmp exit

finish:
        call close_caller
        mov si, bridge_port
        call uart_close
exit:
        mov ax, 4C00h
        int 21h

set_bridge_dtr_low:
        mov si, bridge_port
        mov dx, [si+P_BASE]
        add dx, UART_MCR
        in al, dx
        and al, 0FFh - MCR_DTR
        out dx, al
        ret

ignore_int:
        iret

fail_int:
        mov al, 3
        iret

clear_bss:
        mov di, bss_start
        mov cx, bss_clear_end - bss_start
        xor al, al
        rep stosb
        mov al, 0FFh
        mov [irq_slots + S_IRQ], al
        mov [irq_slots + S_SIZE + S_IRQ], al
        mov byte [link_com], 2
        ret

; Says SI, CX bytes, to the caller (found from LORD's files) and the local screen.
say_both:
        push si
        push cx
        call find_caller_port
        pop cx
        pop si
        call local_say
        call caller_say
        ret

; The 0-ended text SI on the local screen, on a line of its own.
say_local_line:
        push si
        mov si, text_crlf
        mov cx, 2
        call local_say
        pop si
        mov di, si
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        mov cx, di
        sub cx, si
        dec cx
        call local_say
        mov si, text_crlf
        mov cx, 2
        call local_say
        ret

; ---------------------------------------------------------------- the caller's carrier

; CF set when the caller's port, found as the module finds it, shows neither DCD nor DSR;
; its modem status is then in line_status. A port that cannot be found or whose FOSSIL
; driver does not answer counts as up: the host's answer decides then.
caller_line_down:
        call find_caller_port
        mov ax, [say_port]
        test ax, ax
        jz .up
        cmp byte [say_fossil], 1
        jne .direct
        mov dx, ax
        dec dx
        call fossil_init
        jc .up
        call fossil_status
        call fossil_deinit
        jmp .status
.direct:
        call port_base
        mov dx, ax
        add dx, UART_MSR
        in al, dx
.status:
        mov [line_status], al
        test al, MSR_DCD | MSR_DSR
        jnz .up
        stc
        ret
.up:    clc
        ret

; Tells the host that this run serves nobody: DLE N, the port as found, its modem status
; and the tail. Returns once the frame has left the UART (a second at most) and a tick more,
; for the emulator to pass it on.
send_no_carrier:
        mov bx, btx
        mov al, DLE
        call ring_put
        mov al, 'N'
        call ring_put
        mov al, [say_fossil]
        call ring_put
        mov ax, [say_port]
        call ring_put
        mov al, ah
        call ring_put
        mov al, [line_status]
        call ring_put
        mov al, [tail_len]
        call ring_put
        mov si, tail
        mov cl, [tail_len]
        xor ch, ch
        jcxz .queued
.byte:  lodsb
        call ring_put
        loop .byte
.queued:
        mov si, bridge_port
        call uart_kick
        call update_ticks
        mov bx, [ticks]
.drain: call uart_idle
        jnc .sent
        call update_ticks
        mov ax, [ticks]
        sub ax, bx
        cmp ax, 18
        jae .sent
        sti
        hlt
        jmp .drain
.sent:  call wait_tick
        ret

; msg_buf = the VORNIK.ERR line for a caller's port without carrier, SI = msg_buf.
no_carrier_message:
        mov di, msg_buf
        mov byte [di], 0
        mov si, text_nc_start
        call append_text
        mov ax, [say_port]
        mov si, text_nc_com
        cmp ax, 4
        jbe .where
        mov si, text_nc_base
.where: call append_text
        cmp ax, 4
        ja .hex
        call put_decimal
        jmp .named
.hex:   call put_hex
        mov al, 'h'
        stosb
.named: mov byte [di], 0
        cmp byte [say_fossil], 1
        jne .lines
        mov si, text_nc_fossil
        call append_text
.lines: mov bx, modem_lines
.line:  mov ah, [bx]
        test ah, ah
        jz .end
        lea si, [bx+1]
        call append_text        ; the line's name
        mov bx, si
        mov si, text_nc_off
        test [line_status], ah
        jz .state
        mov si, text_nc_on
.state: call append_text
        jmp .line
.end:   mov si, text_nc_end
        call append_text
        mov si, msg_buf
        ret

; ---------------------------------------------------------------- the hello

; Says hello every 500 ms until the host answers, for at most 5 s. AL = 'P' (the port
; is in port_frame), 'R' (the text is in refusal), 0 (no answer) or 'X' (not the
; protocol).
greet:
        mov byte [phase], PH_GREET
        mov ax, [ticks]
        mov [phase_start], ax
        sub ax, TICKS_HELLO - TICKS_CONNECT
        mov [last_hello], ax
.loop:  call update_ticks
        mov ax, [ticks]
        sub ax, [last_hello]
        cmp ax, TICKS_HELLO
        jb .heard
        mov ax, [ticks]
        mov [last_hello], ax
        call send_hello
.heard: call take_bridge_input
        mov al, 'P'
        cmp byte [got_port], 1
        je .out
        mov al, 'R'
        cmp byte [got_refusal], 1
        je .out
        mov al, 'X'
        cmp byte [garbled], 1
        je .out
        mov ax, [ticks]
        sub ax, [phase_start]
        cmp ax, TICKS_ANSWER
        mov al, 0
        jae .out
        call idle
        jmp .loop
.out:   ret

send_hello:
        mov bx, btx
        call ring_room
        mov cl, [tail_len]
        xor ch, ch
        add cx, 4
        cmp ax, cx
        jb .out
        mov al, DLE
        call ring_put
        mov al, 'H'
        call ring_put
        mov al, PROTOCOL_VERSION
        call ring_put
        mov al, [tail_len]
        call ring_put
        mov si, tail
        mov cl, [tail_len]
        xor ch, ch
        jcxz .sent
.byte:  lodsb
        call ring_put
        loop .byte
.sent:  mov si, bridge_port
        call uart_kick
.out:   ret

; Queues the control frame DLE AL toward the host (room for it is always kept).
send_control:
        push ax
        push bx
        push di
        mov bx, btx
        mov ah, al
        mov al, DLE
        call ring_put
        mov al, ah
        call ring_put
        push si
        mov si, bridge_port
        call uart_kick
        pop si
        pop di
        pop bx
        pop ax
        ret

; ---------------------------------------------------------------- from the host

; Reads what the host sent: data goes into the ring toward the caller (only while
; relaying, and only while there is room), frames set their flags.
take_bridge_input:
        call .next
        mov si, bridge_port
        call uart_resume
        mov si, caller_port
        call uart_resume
        ret
.next:  cmp byte [dec_state], 0
        jne .one
        cmp byte [phase], PH_RELAY
        jne .one
        call copy_data_run
.one:   mov bx, ctx
        call ring_room
        test ax, ax
        jz .out
        mov bx, brx
        call ring_get
        jc .out
        mov byte [worked], 1
        mov bx, [ticks]
        mov [heard_at], bx
        cmp byte [phase], PH_DRAIN
        jae .next               ; after E nothing more counts
        mov ah, [dec_state]
        cmp ah, 0
        je .plain
        cmp ah, 1
        je .escaped
        cmp ah, 2
        je .port_body
        cmp ah, 3
        je .refusal_len
        ; 4: the refusal's text
        mov bl, [dec_count]
        xor bh, bh
        mov [refusal+bx], al
        inc byte [dec_count]
        dec byte [dec_need]
        jnz .next
        jmp .refused
.refusal_len:
        mov [refusal_len], al
        mov [dec_need], al
        mov byte [dec_count], 0
        mov byte [dec_state], 4
        test al, al
        jnz .next
.refused:
        mov byte [dec_state], 0
        mov byte [got_refusal], 1
        jmp .out
.port_body:
        mov bl, [dec_count]
        xor bh, bh
        mov [port_frame+bx], al
        inc byte [dec_count]
        cmp byte [dec_count], 4
        jb .next
        mov byte [dec_state], 0
        mov byte [got_port], 1
        jmp .out                ; what follows is the caller's, once the port is open
.plain: cmp al, DLE
        je .to_escaped
.data:  cmp byte [phase], PH_RELAY
        jne .next               ; data before P, or while waiting for E, is dropped
        mov bx, ctx
        call ring_put
        jmp .next
.to_escaped:
        mov byte [dec_state], 1
        jmp .next
.escaped:
        mov byte [dec_state], 0
        cmp al, DLE
        je .data
        cmp byte [phase], PH_GREET
        jne .visiting
        cmp al, 'P'
        je .port
        cmp al, 'R'
        je .refusal
        ; a keep-alive left over from a visit this node lost is never garbage
        cmp al, 'K'
        je .next
        jmp .bad
.visiting:
        cmp al, 'E'
        je .ended
        cmp al, 'K'
        jne .bad
        mov byte [got_keepalive], 1
        jmp .next
.bad:   mov byte [garbled], 1
        jmp .out
.ended: mov byte [got_end], 1
        jmp .out
.port:  mov byte [dec_state], 2
        mov byte [dec_count], 0
        jmp .next
.refusal:
        mov byte [dec_state], 3
        jmp .next
.out:   ret

; While relaying, moves the host's plain data up to its next DLE from brx to ctx in one
; loop, as far as both rings allow; take_bridge_input goes on byte by byte from there.
copy_data_run:
        mov ax, [brx+R_HEAD]
        cmp ax, [brx+R_TAIL]
        je .out
        mov bx, brx
        call ring_count
        mov cx, ax
        mov bx, ctx
        call ring_room
        cmp cx, ax
        jbe .counted
        mov cx, ax
.counted:
        jcxz .out
        mov dx, cx
        mov si, [brx+R_TAIL]
        mov di, [ctx+R_HEAD]
.byte:  mov al, [brx_buf+si]
        cmp al, DLE
        je .stop
        mov [ctx_buf+di], al
        inc si
        and si, BRX_SIZE - 1
        inc di
        and di, CTX_SIZE - 1
        loop .byte
.stop:  ; one word store each: the handler reads both indices
        mov [brx+R_TAIL], si
        mov [ctx+R_HEAD], di
        cmp cx, dx
        je .out
        mov byte [worked], 1
        mov ax, [ticks]
        mov [heard_at], ax
.out:   ret

; ---------------------------------------------------------------- the caller's port

; Opens the caller's port as the P frame says. CF set, with SI the message for the log,
; when it cannot be opened.
open_caller:
        mov ax, [port_frame+1]
        test byte [port_frame], 1
        jz .direct
        mov byte [caller_fossil], 1
        dec ax
        mov [fossil_port], ax
        mov dx, ax
        call fossil_init
        mov si, text_log_nofossil
        jc .out
        call fossil_status
        mov [carrier_bits], al
        jmp .carrier
.direct:
        mov si, caller_port
        test ax, ax
        jz .bad
        mov cl, [port_frame+3]
        cmp ax, 4
        jbe .numbered
        ; a base address: its line is the one given, or the usual one of that base
        test cl, cl
        jnz .irq_known
        xor bx, bx
.find:  cmp ax, [com_bases+bx]
        je .usual
        add bx, 2
        cmp bx, 8
        jb .find
        jmp .bad
.numbered:
        mov bx, ax
        dec bx
        shl bx, 1
        mov ax, [com_bases+bx]
        test cl, cl
        jnz .irq_known
.usual: mov cl, [com_irqs+bx]
.irq_known:
        cmp cl, 15
        ja .bad
        cmp cl, 2
        jb .bad
        cmp ax, [bridge_port+P_BASE]
        je .bad
        mov [si+P_BASE], ax
        mov [si+P_IRQ], cl
        call uart_present
        jc .bad
        mov ax, (MCR_DTR | MCR_RTS) << 8 | 0   ; LORD's speed, DTR and RTS up
        mov cl, FCR_RX_1        ; each key at once
        call uart_open
        mov al, [si+P_MSR]
        mov [carrier_bits], al
.carrier:
        ; a modem's carrier is DCD; DOSBox's nullmodem gives only DSR and CTS
        mov al, [carrier_bits]
        mov ah, MSR_DCD
        test al, ah
        jnz .watch
        mov ah, MSR_DSR
        test al, ah
        jnz .watch
        xor ah, ah              ; nothing to watch: the module's time-outs end the visit
.watch: mov [carrier_mask], ah
        clc
        ret
.bad:   mov si, text_log_badport
        stc
.out:   ret

close_caller:
        cmp byte [caller_fossil], 1
        jne .direct
        mov dx, [fossil_port]
        call fossil_deinit
        ret
.direct:
        mov si, caller_port
        call uart_close
        ret

; AL = the caller's modem status now.
caller_lines:
        cmp byte [caller_fossil], 1
        je .fossil
        mov si, caller_port
        call uart_msr
        ret
.fossil:
        mov dx, [fossil_port]
        call fossil_status
        ret

; Moves the caller's bytes to the host (escaped) and the host's to the caller.
move_caller_bytes:
        cmp byte [caller_fossil], 1
        je .fossil
.up:    mov bx, btx
        call ring_room
        cmp ax, 4               ; two left for a control frame
        jb .down
        mov bx, crx
        call ring_get
        jc .down
        call send_data
        jmp .up
.down:  mov si, bridge_port
        call uart_kick
        mov si, caller_port
        call uart_kick
        ret
.fossil:
        mov cx, 64
.f_up:  mov bx, btx
        call ring_room
        cmp ax, 4
        jb .f_down
        mov dx, [fossil_port]
        call fossil_status
        test ah, 01h
        jz .f_down
        mov ah, 02h
        int 14h
        call send_data
        loop .f_up
.f_down:
        mov si, bridge_port
        call uart_kick
        mov cx, 64
.f_next:
        mov bx, ctx
        call ring_count
        test ax, ax
        jz .f_out
        mov dx, [fossil_port]
        call fossil_status
        test ah, 20h
        jz .f_out
        mov bx, ctx
        call ring_get
        mov ah, 01h
        int 14h
        mov byte [worked], 1
        loop .f_next
.f_out: ret

; Queues the caller's byte AL toward the host.
send_data:
        mov byte [worked], 1
        mov bx, btx
        cmp al, DLE
        jne .put
        call ring_put
.put:   call ring_put
        ret

; CF clear when the caller's side has sent everything.
caller_idle:
        cmp byte [caller_fossil], 1
        je .fossil
        mov si, caller_port
        call uart_idle
        ret
.fossil:
        mov bx, ctx
        call ring_count
        test ax, ax
        jnz .busy
        mov dx, [fossil_port]
        call fossil_status
        test ah, 40h
        jz .busy
        clc
        ret
.busy:  stc
        ret

; ---------------------------------------------------------------- the relay

relay:
        mov ax, [ticks]
        mov [phase_start], ax
        mov [progress_at], ax
        mov [heard_at], ax
        cmp byte [phase], PH_CONFIRM
        je .loop
        mov byte [phase], PH_RELAY
        ; the emulator shows the host's connection on DCD or DSR, or neither: a line up
        ; now going down means the host closed
        mov si, bridge_port
        call uart_msr
        and al, MSR_DCD | MSR_DSR
        mov [bridge_lines], al
.loop:  mov byte [worked], 0
        call update_ticks
        call take_bridge_input
        mov al, [phase]
        cmp al, PH_RELAY
        je .relaying
        cmp al, PH_CONFIRM
        je .confirming
        cmp al, PH_DRAIN
        je .draining
        ret

.relaying:
        call move_caller_bytes
        call flow_control
        cmp byte [got_end], 1
        je .to_drain
        call lines_due
        jc .lines_later
        call bridge_down
        jnc .to_drain
        cmp byte [garbled], 1
        je .to_confirm
        call carrier_lost
        jnc .to_confirm
        jmp .next
.lines_later:
        cmp byte [garbled], 1
        je .to_confirm
        jmp .next
.to_drain:
        mov byte [phase], PH_DRAIN
        mov bx, crx
        call ring_drop
        jmp .restart
.to_confirm:
        mov al, 'C'
        call send_control
        mov byte [phase], PH_CONFIRM
        jmp .restart

.confirming:
        mov bx, ctx
        call ring_drop
        cmp byte [got_end], 1
        je .done
        call bridge_down
        jnc .done
        mov ax, [ticks]
        sub ax, [phase_start]
        cmp ax, TICKS_CONFIRM
        jae .done
        jmp .next

.draining:
        mov bx, brx
        call ring_drop
        mov bx, crx
        call ring_drop
        call move_caller_bytes
        call caller_idle
        jnc .drained
        call carrier_lost
        jnc .done
        mov bx, ctx
        call ring_count
        cmp ax, [last_held]
        mov [last_held], ax
        je .stalled
        mov ax, [ticks]
        mov [progress_at], ax
.stalled:
        mov ax, [ticks]
        sub ax, [progress_at]
        cmp ax, TICKS_STALL
        jae .done
        jmp .next

.restart:
        mov ax, [ticks]
        mov [phase_start], ax
        mov [progress_at], ax
        mov word [last_held], 0FFFFh
        jmp .loop
.next:  call idle
        jmp .loop
.drained:
        call wait_tick
.done:  mov byte [phase], PH_DONE
        ret

; Tells the host to stop while the bytes held toward the caller pass half the buffer,
; and to go on once they are below a quarter.
flow_control:
        mov bx, ctx
        call ring_count
        mov cx, ax
        mov bx, brx
        call ring_count
        add cx, ax
        cmp byte [host_stopped], 1
        je .stopped
        cmp cx, HELD_STOP
        jb .out
        mov al, 'S'
        call send_control
        mov byte [host_stopped], 1
        ret
.stopped:
        cmp cx, HELD_GO
        jae .out
        mov al, 'G'
        call send_control
        mov byte [host_stopped], 0
.out:   ret

; CF clear when the modem lines are to be looked at while relaying: once a clock tick, and
; at once when the handler saw a port's lines change. Between, a burst of bytes costs no
; reading of them.
lines_due:
        push ax
        xor al, al
        xchg al, [lines_changed]
        test al, al
        jnz .due
        mov ax, [ticks]
        cmp ax, [lines_at]
        je .later
.due:   mov ax, [ticks]
        mov [lines_at], ax
        pop ax
        clc
        ret
.later: pop ax
        stc
        ret

; CF clear when the caller's carrier is gone.
carrier_lost:
        mov ah, [carrier_mask]
        test ah, ah
        jz .no
        call caller_lines
        test al, [carrier_mask]
        jnz .no
        clc
        ret
.no:    stc
        ret

; CF clear when the bridge's connection went down: a line that showed it dropped, or a
; host that sends keep-alives fell silent.
bridge_down:
        mov si, bridge_port
        call uart_msr
        and al, [bridge_lines]
        cmp al, [bridge_lines]
        jne .down
        cmp byte [got_keepalive], 1
        jne .up
        mov ax, [ticks]
        sub ax, [heard_at]
        cmp ax, TICKS_SILENCE
        jae .down
.up:    stc
        ret
.down:  clc
        ret

; Gives the processor back when this round left nothing to do: to a multitasker that
; listens (INT 2Fh AX=1680h), then HLT until the ports' interrupts bring work (woken) or
; the clock ticks. Through a FOSSIL driver the caller's bytes come on the driver's
; interrupts: then any interrupt ends the wait.
idle:
        cmp byte [worked], 0
        je .rest
        ; a round that moved bytes goes again only while the handler's rings hold more:
        ; anything else comes with an interrupt or the clock. A FOSSIL driver's buffer is
        ; not seen from here.
        cmp byte [caller_fossil], 1
        je .out
        mov ax, [brx+R_HEAD]
        cmp ax, [brx+R_TAIL]
        jne .out
        mov ax, [crx+R_HEAD]
        cmp ax, [crx+R_TAIL]
        jne .out
.rest:  cmp byte [time_slices], 0
        je .wait
        mov ax, 1680h
        int 2Fh
.wait:  cli
        cmp byte [woken], 0
        jne .awake
        sti
        hlt
        cmp byte [caller_fossil], 1
        je .out
        push es
        mov ax, 40h
        mov es, ax
        mov ax, [es:6Ch]
        pop es
        cmp ax, [last_tick]
        je .wait
        ret
.awake: mov byte [woken], 0
        sti
.out:   ret

; ---------------------------------------------------------------- texts and tables

com_bases dw 3F8h, 2F8h, 3E8h, 2E8h
com_irqs db 4, 0, 3, 0, 4, 0, 3, 0

text_n  db '/N', 0
text_cp db '/CP', 0
text_gorslink db 'GORSLINK='
text_gorslink_len equ $ - text_gorslink
text_config db '\VORNIK.DAT', 0
text_info db 'INFO.', 0
text_fossil db 'FOSSIL', 0
text_errlog db 'VORNIK.ERR', 0
text_crlf db 13, 10
text_unavailable db 13, 10, 'Gorsewald is not available right now, please try again later.', 13, 10
text_unavailable_len equ $ - text_unavailable
text_log_silent db 'Gorsewald host did not answer on COM', 0
text_log_garbled db 'Gorsewald host answered garbage on COM', 0
text_log_noport db 'No bridge port for the Gorsewald host on COM', 0
text_link_env db ' (GORSLINK)!!!, Terminating...', 0
text_link_default db ' (the default, no GORSLINK)!!!, Terminating...', 0
text_log_nofossil db 'Fossil Initialization error!!!, Terminating...', 0
text_log_badport db 'Invalid caller port!!!, Terminating...', 0
text_no_carrier db 13, 10, 'Gorsewald cannot be used on this line now.', 13, 10
text_no_carrier_len equ $ - text_no_carrier
text_nc_start db "No carrier on the caller's ", 0
text_nc_com db 'COM', 0
text_nc_base db 'port ', 0
text_nc_fossil db ' (FOSSIL)', 0
text_nc_on db ' on', 0
text_nc_off db ' off', 0
text_nc_end db '): start the emulator afresh for every caller (SYSOP.md, section 3.1)'
        db '!!!, Terminating...', 0
; The modem lines as the log names them: each bit, then its name.
modem_lines:
        db MSR_DCD, ' (DCD', 0
        db MSR_DSR, ', DSR', 0
        db MSR_CTS, ', CTS', 0
        db MSR_RI, ', RI', 0
        db 0

; The rings: head, tail, mask, buffer.
brx     dw 0, 0, BRX_SIZE - 1, brx_buf
btx     dw 0, 0, BTX_SIZE - 1, btx_buf
crx     dw 0, 0, CRX_SIZE - 1, crx_buf
ctx     dw 0, 0, CTX_SIZE - 1, ctx_buf

%include "SERIAL.INC"
%include "DOSFILES.INC"

; The ports: the bridge's rings, the caller's rings.
bridge_port:
        dw 0
        db 0, 0
        dw brx, btx
        times P_SIZE - ($ - bridge_port) db 0
caller_port:
        dw 0
        db 0, 0
        dw crx, ctx
        times P_SIZE - ($ - caller_port) db 0

        align 16
image_end:
image_size equ image_end - image_start

; ---------------------------------------------------------------- memory, cleared at start

        absolute image_end
bss_start:
psp_seg resw 1
ticks   resw 1
last_tick resw 1
phase   resb 1
worked  resb 1
woken   resb 1
time_slices resb 1
lines_changed resb 1
lines_at resw 1
link_com resb 1
link_from_env resb 1
node    resw 1
tail_len resb 1
tail    resb TAIL_MAX + 1
tail_up resb TAIL_MAX + 1
cp_dir  resb DIR_MAX + 1
dec_state resb 1
dec_count resb 1
dec_need resb 1
got_port resb 1
got_refusal resb 1
got_end resb 1
garbled resb 1
host_stopped resb 1
port_frame resb 4
refusal_len resb 1
refusal resb TEXT_MAX + 1
phase_start resw 1
last_hello resw 1
progress_at resw 1
last_held resw 1
caller_fossil resb 1
fossil_port resw 1
carrier_bits resb 1
line_status resb 1
carrier_mask resb 1
bridge_lines resb 1
got_keepalive resb 1
heard_at resw 1
say_port resw 1
say_fossil resb 1
irq_slots resb IRQ_SLOTS * S_SIZE
path_buf resb DIR_MAX + 40
line_buf resb LINE_MAX + 4
msg_buf resb 160
bss_clear_end:
        alignb 2
file_buf resb FILE_MAX
brx_buf resb BRX_SIZE
btx_buf resb BTX_SIZE
crx_buf resb CRX_SIZE
ctx_buf resb CTX_SIZE
        resb 1024
stack_top:
bss_end:
bss_paras equ (bss_end - bss_start + 15) / 16 + 1
