; The program behind corpus/hex_reader/gpasm_pic18.hex (gpasm -w 2 -o gpasm_pic18.hex gpasm_pic18.asm);
; srec_cat_crlf.hex is the same through srec_cat with -crlf.
        LIST P=18F46K22
        #include <p18f46k22.inc>
        CONFIG FOSC = INTIO67, PLLCFG = OFF, WDTEN = OFF, LVP = OFF, MCLRE = EXTMCLR, XINST = OFF
        CONFIG CP0 = ON, CPD = OFF, BOREN = OFF
        ORG 0x0000
        goto start
        ORG 0x0100
start:  movlw 0x55
        movwf LATB, A
loop:   incf LATB, F, A
        bra loop
        ORG 0x0200
        db 0x12, 0x34, 0x56
        END
